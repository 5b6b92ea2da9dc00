#pragma once
#include "reports/ReportDocument.h"

#include <QPrintPreviewDialog>

struct AppContext;

// The report preview: the pages as they print, with print, page set-up, zoom (100 % at
// start), page navigation and "save as PDF".
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    ReportPreview(AppContext& ctx, const ReportDocument& doc, QWidget* parent = nullptr);
    const ReportDocument& document() const { return doc_; }

    // Shows the preview modally and returns when the user closes it.
    static void show(AppContext& ctx, const ReportDocument& doc, QWidget* parent);

private:
    void savePdf();
    AppContext& ctx_;
    ReportDocument doc_;
};
