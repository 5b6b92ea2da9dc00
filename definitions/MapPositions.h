#pragma once
#include <QImage>
#include <QPointF>
#include <QString>
#include <QVector>

struct AppContext;
class DataModule;
class QPainter;

// The site map of the terminal record and the checkpoints' positions on it (table Harita).
// Positions are in the picture's own pixels, so they stay put whatever the windows' zoom and
// pan; every terminal shares them. The windows (the position editor and the map report) and
// the command-line tool draw the map through the same few functions here.
namespace MapPositions {

// One row of Harita, in table order.
struct Position {
    qint64 kayitno = 0;
    QString nokta;   // the checkpoint's name
    QPointF pos;     // picture pixels
};

// Every row of Harita in table order (HaritaQ reopened with its own statement). Throws DbError.
QVector<Position> read(DataModule& dm);
// One row per checkpoint name: a second row under a name already seen is left out.
QVector<Position> firstPerName(const QVector<Position>& rows);

// Places a checkpoint: its old rows are deleted, and one new row (its record number by the
// record rule of HaritaQ) holds the position. Throws DbError.
void place(DataModule& dm, const QString& checkpoint, const QPointF& pos);

// The map image path of the current terminal row (TerminalQ opened when it is not); empty
// when there is no terminal. Throws DbError.
QString mapPath(DataModule& dm);
// The file a stored path names: a relative path (as the demonstration site's) is taken in the
// program folder, a full one as it is.
QString mapFile(const AppContext& ctx, const QString& stored);
// Stores the path in the current terminal row; false when there is no terminal row.
bool setMapPath(DataModule& dm, const QString& path);

// Why a map image cannot be shown.
enum class ImageProblem { None, NoPath, Missing, NotAPicture, TooLarge };

// A picture is refused above this many pixels (side or area), judged from its header before
// any pixel is decoded: a poster-sized scan would take gigabytes.
inline constexpr int kMaxImageSide = 16000;
inline constexpr qint64 kMaxImagePixels = 60'000'000;

struct MapImage {
    QImage image;                 // null unless problem is None
    ImageProblem problem = ImageProblem::NoPath;
    QSize headerSize;             // as the file's header states it (TooLarge)
};
// Reads the picture of a path: checks that it exists, that its header names a picture and
// a reasonable size, and only then decodes it.
MapImage loadImage(const QString& path);

// The open dialog's filter of map pictures (its Turkish text; the window shows it in the chosen
// language).
inline constexpr const char* kImageFilter = "Harita Resimleri (*.jpg *.jpeg *.bmp *.png *.JPG *.JPEG *.BMP *.PNG)";
QString imageFilter();

// Drawing, in picture pixels: a red point with the checkpoint's name beside it.
void paintPoint(QPainter& p, const QPointF& pos, const QString& name);
// What paintPoint covers: the point and its name beside it.
QRectF pointRect(const QPointF& pos, const QString& name);
// The map: the picture (or an empty grey field with `emptyText` when there is none), then
// every position as a point. Without a picture the points are drawn on the empty field, so
// positions placed there (or kept from an earlier picture) stay visible.
void paintMap(QPainter& p, const QImage& image, const QVector<Position>& positions, const QString& emptyText);
// The area the map occupies: the picture's rectangle; without a picture, an empty field
// (640 x 400 pixels at least) grown to hold every position with its name.
QRectF mapRect(const QImage& image, const QVector<Position>& positions = {});
}
