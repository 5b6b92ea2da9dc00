#pragma once
#include "reports/MapReport.h"

#include <QDialog>

struct AppContext;
class MapView;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;

// "Harita Raporu": the site map with every placed checkpoint and, under each, a black list of
// who read it and when in the rounds started on the chosen day ("Raporla"). A side list names
// the placed checkpoints; choosing one shows it and marks it with a lime cross. The report
// can be printed and written to PDF on one page.
class HaritaRaporuFRM : public QDialog {
    Q_OBJECT
public:
    explicit HaritaRaporuFRM(AppContext& ctx, QWidget* parent = nullptr);

    void RaporlaClick();   // "Raporla"
    void PrintClick();     // "Yazdır"
    void PdfClick();       // "PDF"
    // Marks the place at `index` of the report (-1: none) and brings it into view.
    void highlight(int index);

    const MapReport::Map& report() const { return map_; }
    int highlighted() const { return highlight_; }
    MapView* map() const { return view_; }
    QDateEdit* dateEdit() const { return date_; }
    QListWidget* placeList() const { return list_; }
    QLabel* status() const { return status_; }

private:
    void applyTexts();
    void showReport();
    void fillPlaceList();
    QString text(int offset, const QString& designed) const;
    QString title() const;

    AppContext& ctx_;
    MapReport::Map map_;
    int highlight_ = -1;
    MapView* view_;
    QDateEdit* date_;
    QLabel* dateLabel_;
    QLabel* listLabel_;
    QPushButton* raporla_;
    QPushButton* print_;
    QPushButton* pdf_;
    QListWidget* list_;
    QLabel* status_;
};
