#!/usr/bin/env bash
# Fails when an include crosses the layering: backing-library headers outside
# their stand-in folder, or a project header included from a lower layer.
set -u
root=${1:-.}
cd "$root" || exit 2
fail=0

report() { echo "layering: $1"; fail=1; }

# Backing libraries and the folders (or single files) allowed to include them.
while read -r pattern allowed; do
  hits=$(grep -rnE "^\s*#\s*include\s*[<\"]($pattern)" --include='*.h' --include='*.cpp' --include='*.cc' \
         platform pagemodel writers pdfreader tabledetect app spl2pdf printerui printerinstall shellext wordhook tools fuzz 2>/dev/null \
         | grep -vE "^($allowed)[/:]" || true)
  [ -n "$hits" ] && report "backing library header outside its stand-in:"$'\n'"$hits"
  # Public headers of a stand-in expose only our own types; a stand-in's
  # private headers are named *Internal.h and are included by its .cpp files only.
  hdr=$(grep -rnE "^\s*#\s*include\s*[<\"]($pattern)" --include='*.h' platform 2>/dev/null | grep -v 'Internal\.h:' || true)
  [ -n "$hdr" ] && report "backing library header in a public header:"$'\n'"$hdr"
done <<'RULES'
poppler/|goo/|fofi/|splash/ platform/pdfl
qpdf/ platform/pdfl
lcms2 platform/pdfl
polyclipping/|clipper\.hpp platform/polyclip
png\.h|jpeglib\.h|gif_lib\.h|libdeflate\.h platform/image
fontconfig/ platform/fonts
hb\.h|hb-[a-z-]+\.h platform/pdfl
sqlite3\.h platform/win
curl/ platform/win
sodium\.h|sodium/ platform/win
LibreOfficeKit/|com/sun/star/|cppuhelper/|cppu/|rtl/|osl/|sal/|uno/ platform/wordproc
uemf\.h|upmf\.h|uwmf\.h platform/spooler
gtk/|gdk/|glib|gio/|X11/|cairo|pango platform/ui|platform/wordproc|platform/shell
RULES

# Which project folders each folder may include.
declare -A may=(
  [platform]="platform"
  [writers]="platform writers"
  [tabledetect]="platform tabledetect"
  [pagemodel]="platform writers tabledetect pagemodel"
  [pdfreader]="platform writers tabledetect pagemodel pdfreader"
  [spl2pdf]="platform spl2pdf pdfreader"
  [app]="platform writers tabledetect pagemodel pdfreader spl2pdf app"
  [printerui]="platform printerui"
  [printerinstall]="platform app printerinstall"
  [shellext]="platform shellext"
  [wordhook]="platform wordhook"
  # Fuzz targets drive the readers from the top, as the application does,
  # and build their inputs with the tests' fixture helpers.
  [fuzz]="platform writers tabledetect pagemodel pdfreader spl2pdf app printerui tests fuzz"
)
for folder in "${!may[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r line; do
    inc=$(sed -nE 's/.*#\s*include\s*"([a-z0-9]+)\/.*/\1/p' <<<"$line")
    [ -z "$inc" ] && continue
    case " ${may[$folder]} " in
      *" $inc "*) ;;
      *) [ -d "$inc" ] && report "$folder may not include $inc: $line" ;;
    esac
  done < <(grep -rnE '^\s*#\s*include\s*"' --include='*.h' --include='*.cpp' "$folder" 2>/dev/null)
done

# Nothing outside a stand-in includes its private headers.
priv=$(grep -rnE '^\s*#\s*include\s*"platform/([a-z]+)/[A-Za-z]*Internal\.h"' --include='*.h' --include='*.cpp' \
       pagemodel writers pdfreader tabledetect app spl2pdf platform fuzz 2>/dev/null \
       | awk -F: '{ split($0, a, "\""); split(a[2], inc, "/"); split($1, src, "/"); if (!(src[1] == "platform" && src[2] == inc[2])) print }' || true)
[ -n "$priv" ] && report "private header of a stand-in included from outside it:"$'\n'"$priv"

exit $fail
