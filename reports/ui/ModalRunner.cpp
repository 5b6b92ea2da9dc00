/*
 * Runs a modal dialog through the context's user interface when one is set, else through exec().
 */
#include "reports/ui/ModalRunner.h"

#include "base/AppContext.h"
#include "base/UserInterface.h"

#include <QDialog>

int ModalRunner::exec(AppContext& ctx, QDialog& dialog)
{
    if (ctx.ui)
        return ctx.ui->runModal(dialog);
    return dialog.exec();
}
