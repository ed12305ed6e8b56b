#pragma once
class QDialog;

namespace platform {

// The dialog form of the designs: a dialog border (a title with a close box, nothing to
// minimise or maximise) and, at every showing, a place centred on the desktop's free area,
// measured by the window's frame as the user sees it.
void MakeDialogForm(QDialog* dialog);

} // namespace platform
