#include "reports/ui/ModalRunner.h"

#include <QDialog>

int ModalRunner::exec(QDialog& dialog)
{
    if (hook)
        return hook(dialog);
    return dialog.exec();
}
