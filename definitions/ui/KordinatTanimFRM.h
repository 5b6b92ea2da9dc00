#pragma once
#include "definitions/MapPositions.h"

#include <QDialog>

struct AppContext;
class MapView;
class QLabel;
class QPushButton;

// "Noktaya Kordinat Tanımlama": the site map of the current terminal row, with the placed
// checkpoints as red points; a click on the map places the checkpoint current in the
// checkpoint window (NoktaQ) at that picture pixel. "Harita Aç" chooses the picture.
class KordinatTanimFRM : public QDialog {
    Q_OBJECT
public:
    explicit KordinatTanimFRM(AppContext& ctx, QWidget* parent = nullptr);

    // "Harita Aç": choose the map picture and store its path in the terminal row.
    void HaritaAcClick();
    // A click on the map at a picture pixel: places the current checkpoint there.
    void placeAt(const QPointF& picturePos);

    MapView* map() const { return view_; }
    QLabel* status() const { return status_; }
    const QVector<MapPositions::Position>& positions() const { return positions_; }
    bool hasImage() const { return !image_.isNull(); }

private:
    void applyTexts();
    void showMap();              // the stored path's picture and the positions
    void reloadPositions();
    QString text(int offset, const QString& designed) const;
    QString problemText(const MapPositions::MapImage& m, const QString& path) const;
    void showProblem(const QString& text, bool box);

    AppContext& ctx_;
    MapView* view_;
    QPushButton* open_;
    QPushButton* close_;
    QLabel* checkpoint_;
    QLabel* status_;
    QImage image_;
    QVector<MapPositions::Position> positions_;
};
