#pragma once

struct AppContext;
class QDialog;

// Runs the modal windows of the reports (report windows, the preview, the designer, the
// impact warning) through the user-interface seam of the context, which tests implement to
// look at a window instead of blocking in exec(); returns the dialog's result.
namespace ModalRunner {
int exec(AppContext& ctx, QDialog& dialog);
}
