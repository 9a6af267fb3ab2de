// Inside the hidden instance: the helpers its UNO code shares, and the text
// objects (ranges, fonts, hyperlinks, sentences, inline shapes) that
// UnoText.cpp builds over a loaded text document.
#pragma once

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <rtl/ustring.hxx>

#include <memory>
#include <string>

#include "platform/wordproc/Word.h"

namespace wordproc::uno {

namespace css = com::sun::star;
using css::uno::Reference;

inline rtl::OUString U(const std::string& s) {
  return rtl::OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}
inline std::string S(const rtl::OUString& s) { return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr(); }

// Every UNO exception becomes an AutomationError with its message.
template <typename F>
auto Guard(const char* what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const AutomationError&) {
    throw;
  } catch (const css::uno::Exception& e) {
    throw AutomationError(std::string(what) + ": " + S(e.Message));
  }
}

// A range of the document's text (a bookmark's anchor, a hyperlink's text).
std::shared_ptr<Range> MakeRange(const Reference<css::text::XTextRange>& range);
// The document's hyperlinks: runs of text that carry one link, in the
// order of the text (tables included).
std::shared_ptr<Hyperlinks> MakeHyperlinks(const Reference<css::lang::XComponent>& document);
// The document's sentences, paragraph by paragraph (tables included).
std::shared_ptr<Ranges> MakeSentences(const Reference<css::lang::XComponent>& document);
// The shapes anchored as characters.
std::shared_ptr<InlineShapes> MakeInlineShapes(const Reference<css::lang::XComponent>& document);

}  // namespace wordproc::uno
