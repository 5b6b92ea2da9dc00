#pragma once
#include <functional>

class QDialog;

// Runs the modal windows of the reports (report windows, the preview, the designer, the
// impact warning). Tests replace `hook` to look at a window instead of blocking in exec();
// the hook returns the dialog's result.
namespace ModalRunner {
inline std::function<int(QDialog&)> hook;
int exec(QDialog& dialog);
}
