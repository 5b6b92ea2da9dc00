#pragma once
#include "reports/ReportTemplate.h"

#include <QString>
#include <QVariant>

#include <memory>

class QPaintDevice;
class QTextDocument;

// What the report's layout and its writers (HTML, workbook) share; not for other callers.
namespace ReportParts {
// The text of a group band: the group's caption and the value ("Tarih: 07.12.2026").
QString groupText(const ReportTemplate& t, int level, const QVariant& v);
// A band's contents as a text document under the template's style sheet, laid out for `dev`
// (null: no device) at `width`.
std::unique_ptr<QTextDocument> bandDocument(const QString& style, const QString& html, QPaintDevice* dev,
                                            double width);
}
