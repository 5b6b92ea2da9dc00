#pragma once
#include "definitions/MapPositions.h"

#include <QDate>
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
};
// A placed checkpoint as the report shows it.
struct Place {
    qint64 kayitno = 0;   // the checkpoint's record number
    QString nokta;
    QPointF pos;          // picture pixels
    QStringList lines;    // "AdSoyad Saat", in reading order
};

// The places of the position rows, in table order: a row whose name matches no checkpoint
// (exactly, letter case included) is an orphan and left out, and a second row for a
// checkpoint already placed is left out. The first checkpoint of a name is the one matched.
QVector<Place> places(const QVector<MapPositions::Position>& rows, const QVector<Checkpoint>& checkpoints);
// Empties every list and fills it with the readings of its checkpoint, in the given order.
void fill(QVector<Place>& places, const QVector<Reading>& readings);

// "dd.mm.yyyy" of the command line; an invalid date when the text is not one.
QDate parseDate(const QString& text);

// The checkpoints in table order. Throws DbError.
QVector<Checkpoint> readCheckpoints(DataModule& dm);
// The visits of the rounds started on `day` (TarihBasla on that day, whatever the reading's
// own date), card number present, impact records (Olay = impactOlay) left out, in table
// order. Throws DbError.
QVector<Reading> readReadings(DataModule& dm, const QDate& day, const QString& impactOlay);

struct Map {
    MapPositions::MapImage image;   // the terminal's map, or why there is none
    QString path;
    QVector<Place> places;          // none without a picture
    QDate day;                      // of the last report; invalid before the first
};
// The terminal's map and its places (lists empty). Throws DbError.
Map open(AppContext& ctx);
// Fills the lists for a day. Throws DbError.
void report(AppContext& ctx, Map& map, const QDate& day);

// The rectangle of a list under its point, 20 pixels below it, at least 150 pixels wide.
QRectF listRect(const Place& place);
// The area the report occupies: the map and every list that reaches beyond it.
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
