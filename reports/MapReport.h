#pragma once
#include "definitions/MapPositions.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QVector>

struct AppContext;
class DataModule;
class QPainter;

// The map report: the site map with every placed checkpoint that still exists and, under
// each, a black list with lime text of who read it and when in the rounds started on one
// day. The window, its printout and the command-line tool's PDF and PNG all draw it with
// paint() below, in picture pixels, so the lists move and zoom with their points.
namespace MapReport {

struct Checkpoint {
    qint64 kayitno = 0;
    QString adi;
};
// A visit: the movement rows of the day's rounds, impact records left out.
struct Reading {
    QString nokta, adSoyad, saat;
    // The checkpoint the server found of that name (its collation: Turkish, letter case not
    // minded); 0 when not known, and then the name is compared as it stands.
    qint64 kayitno = 0;
};
// A placed checkpoint as the report shows it.
struct Place {
    qint64 kayitno = 0;   // the checkpoint's record number
    QString nokta;
    QPointF pos;          // picture pixels
    QStringList lines;    // "AdSoyad Saat", in reading order
};

// The places of the position rows, in table order. `match` gives, for a row (by its own
// record number), the record number of the checkpoint the server finds equal to it (the first of
// that name); the server compares names by its Turkish collation, so "KAPI 3" is "Kapı 3".
// A row whose name has no checkpoint is an orphan and left out, and a second row for a
// checkpoint already placed is left out. A place is named as its checkpoint is.
QVector<Place> places(const QVector<MapPositions::Position>& rows, const QVector<Checkpoint>& checkpoints,
                      const QHash<qint64, qint64>& match);
// Empties every list and fills it with the readings of its checkpoint, in the given order: a
// reading the server matched to a checkpoint goes to that checkpoint's place; one without
// (kayitno 0) to the place of exactly its name.
void fill(QVector<Place>& places, const QVector<Reading>& readings);

// "dd.mm.yyyy" of the command line; an invalid date when the text is not one.
QDate parseDate(const QString& text);

// The checkpoints in table order. Throws DbError.
QVector<Checkpoint> readCheckpoints(DataModule& dm);
// For every position row (by its record number), the first checkpoint (lowest record
// number) the server finds of the row's name; rows without one are not in it. Throws DbError.
QHash<qint64, qint64> matchPositionNames(DataModule& dm);
// The places as the tables hold them now. Throws DbError.
QVector<Place> readPlaces(DataModule& dm);
// The visits of the rounds started on `day` (TarihBasla on that day, whatever the reading's
// own date), card number present, impact records (Olay = impactOlay) left out, in table
// order, each with the checkpoint the server matched to its name (a reading whose name has
// no checkpoint is left out; one whose name two checkpoints share comes once for each).
// Throws DbError.
QVector<Reading> readReadings(DataModule& dm, const QDate& day, const QString& impactOlay);

struct Map {
    MapPositions::MapImage image;   // the terminal's map, or why there is none
    QString path;
    QVector<Place> places;          // none without a picture
    QDate day;                      // of the last report; invalid before the first
};
// The terminal's map and its places (lists empty). Throws DbError.
Map open(AppContext& ctx);
// Fills the lists for a day. The checkpoints are read again first: a place takes its
// checkpoint's present name (by record number; a place whose checkpoint is gone keeps its
// name and list), and positions placed since the map was opened are added. Throws DbError.
void report(AppContext& ctx, Map& map, const QDate& day);

// The list's size for its lines: at least 150 pixels wide, room for at least two lines.
QSizeF listSize(const Place& place);
// Where the lists go, one rectangle per place (index of map.places). A list sits 20 pixels
// under its point where that leaves the other points and their names uncovered; otherwise
// above the point, or beside it, whichever covers none; with no such room, under it. Every
// list is kept inside the picture, moved left or up at the right and lower edges (a list
// larger than the picture starts at its top or left edge).
QVector<QRectF> listRects(const Map& map);
// The rectangle of a point's name as MapPositions::paintPoint draws it, with the point.
QRectF labelRect(const Place& place);
// The area the report occupies: the map, and any list larger than the picture.
QRectF bounds(const Map& map);
// Paints the report in picture pixels: the map, its points, the lists; a lime cross on the
// place at `highlight` (an index of map.places; -1: none). `emptyText` is shown without a map.
void paint(QPainter& p, const Map& map, int highlight = -1, const QString& emptyText = QString());
// One page: `title` at the top, the report under it scaled to fit the page's rectangle.
void paintPage(QPainter& p, const QRectF& page, const Map& map, const QString& title);

// One line per place: "checkpoint: name time, name time".
QString listingText(const Map& map);

// The report on one A4 page (turned to suit the map) / as a picture of its own pixels.
bool writePdf(const Map& map, const QString& path, const QString& title, QString* error);
bool writePng(const Map& map, const QString& path, QString* error);
}
