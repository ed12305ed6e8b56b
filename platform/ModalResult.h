#pragma once

// The class library's modal results, with their numbers, as QDialog::done() codes.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
