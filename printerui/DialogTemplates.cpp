// The driver's dialog templates: the controls of its five pages, with the
// ids the page procedures use.
#include "printerui/PageWindow.h"

namespace printerui {
namespace {

using K = ControlKind;

// Texts and groups that need no addressing have id 0, so 0 cannot identify a control; the unit
// labels 1087 and 1088 are texts with ids of their own. Other ids are unique only within one
// dialog: 1039 is the form list in dialog 124 but the "Document assembly." check box in dialog
// 212. Captions are no key either, as both password fields on the Security page are labelled
// "Password" and only ids 1000 and 1004 tell them apart. Lists and edit fields have empty text
// here, and the table holds no entries for them.
const DialogTemplate kDialogs[] = {
    {124,
     "Paper Size",
     {
         {0, K::kText, "Form", 0, 0},
         {1039, K::kDropList, "", 0, 1, 2},
         {0, K::kGroup, "Custom Paper Size", 1, 0, 3},
         {0, K::kText, "Units:", 2, 0},
         {1016, K::kRadio, "mm", 2, 1, 1, 1},
         {1017, K::kRadio, "inch", 2, 2, 1, 1},
         {0, K::kText, "Width", 3, 0},
         {1041, K::kEdit, "", 3, 1},
         {1087, K::kText, "in", 3, 2},
         {0, K::kText, "Height", 4, 0},
         {1042, K::kEdit, "", 4, 1},
         {1088, K::kText, "in", 4, 2},
     }},
    {182,
     "Description",
     {
         {0, K::kText, "Title", 0, 0},
         {1102, K::kEdit, "", 0, 1, 2},
         {0, K::kText, "Author", 1, 0},
         {1103, K::kEdit, "", 1, 1, 2},
         {0, K::kText, "Subject", 2, 0},
         {1104, K::kEdit, "", 2, 1, 2},
         {0, K::kText, "Keywords", 3, 0},
         {1106, K::kMultiLineEdit, "", 3, 1, 2},
     }},
    {212,
     "Security",
     {
         {0, K::kGroup, "Open Password", 0, 0, 3},
         {1007, K::kCheckBox, "Require a password to open the document", 1, 0, 3},
         {0, K::kText, "Password", 2, 0},
         {1000, K::kPassword, "", 2, 1, 2},
         {0, K::kGroup, "Permissions", 3, 0, 3},
         {1008, K::kCheckBox, "Require a password to access specific functions", 4, 0, 3},
         {0, K::kText, "Password", 5, 0},
         {1004, K::kPassword, "", 5, 1, 2},
         {1114, K::kCheckBox, "Printing", 6, 0, 3},
         {1147, K::kCheckBox, "Modify document.", 7, 0, 3},
         {1032, K::kCheckBox, "Content copying or extraction", 8, 0, 3},
         {1035, K::kCheckBox, "Commenting", 9, 0, 3},
         {1037, K::kCheckBox, "Form field fill-in or signing.", 10, 0, 3},
         {1039, K::kCheckBox, "Document assembly.", 11, 0, 3},
         {0, K::kText, "Encryption Level:", 12, 0},
         {1179, K::kDropList, "", 12, 1, 2},
     }},
    {184,
     "Advanced",
     {
         {0, K::kText, "Page Layout", 0, 0},
         {1100, K::kDropList, "", 0, 1, 2},
         {0, K::kText, "Page Mode", 1, 0},
         {1101, K::kDropList, "", 1, 1, 2},
         {0, K::kText, "Document Compression", 2, 0},
         {1096, K::kDropList, "", 2, 1, 2},
         {0, K::kText, "Images Compression", 3, 0},
         {1097, K::kDropList, "", 3, 1, 2},
         {0, K::kText, "JPEG Quality", 4, 0},
         {1098, K::kDropDown, "", 4, 1, 2},
         {0, K::kText, "PDF Version", 5, 0, 1, 0, true},
         {1099, K::kDropList, "", 5, 1, 2, 0, true},
         {1115, K::kCheckBox, "Alternate EMF Rendering", 6, 0, 3, 0, true},
     }},
    {102,
     "Device Settings",
     {
         {0, K::kText, "There are no device settings for Velmora PDF Printer.", 0, 0, 3},
     }},
};

}  // namespace

// Searches in table order, which is not sorted by id, so a new dialog can go anywhere as long as
// its id is unique. The result points into the static table: the caller must not free it or change
// it.
const DialogTemplate* FindDialogTemplate(int id) {
  // The loop variable has to be a reference. With a copy, the returned address would belong to a
  // local that is gone after the return.
  for (const DialogTemplate& d : kDialogs)
    if (d.id == id) return &d;
  // An unknown id, such as 125, ends here, so callers must test for null before using the
  // template.
  return nullptr;
}

}  // namespace printerui
