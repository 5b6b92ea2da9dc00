// The report descriptors against what they name: the delivered templates, the schema's scratch
// tables and the workstation copies. No server.
#include "reports/ReportDescriptor.h"
#include "store/Schema.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// The column names of a CREATE TABLE statement, in order (keys left out).
QStringList createdColumns(const QString& create)
{
    const qsizetype open = create.indexOf(QLatin1Char('(')), close = create.lastIndexOf(QLatin1Char(')'));
    QStringList parts;
    int depth = 0;
    QString part;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = create[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            parts << part.trimmed();
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part.trimmed();
    QStringList names;
    for (const QString& p : parts) {
        const QString first = p.section(QLatin1Char(' '), 0, 0);
        if (first.compare(QLatin1String("KEY"), Qt::CaseInsensitive) != 0 &&
            first.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) != 0)
            names << first;
    }
    return names;
}
}

TEST(ReportDescriptors, NameWhatExists)
{
    QSet<QString> ids;
    for (const ReportDescriptor* d : Reports::all()) {
        const QString id = QString::fromLatin1(d->id);
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(ids.contains(id)) << "two reports with one subcommand";
        ids << id;
        EXPECT_TRUE(QString::fromUtf8(d->cliUsage).startsWith(id + QLatin1Char(' ')));
        EXPECT_EQ(Reports::byId(id), d);
        // The dataset name finds the report; the event and impact reports share theirs, with
        // its template and scratch table.
        const ReportDescriptor* byDataset = Reports::byTemplateDataset(QString::fromLatin1(d->templateDataset));
        ASSERT_NE(byDataset, nullptr);
        if (d != &Reports::impacts())
            EXPECT_EQ(byDataset, d);
        EXPECT_STREQ(byDataset->templateBase, d->templateBase);
        EXPECT_STREQ(byDataset->scratchTable, d->scratchTable);

        // The delivered template binds the descriptor's dataset name.
        QFile tpl(QStringLiteral(VELMAROND_SOURCE_DIR "/data/Rapor/") + QString::fromLatin1(d->templateBase) +
                  QStringLiteral(".html"));
        ASSERT_TRUE(tpl.open(QIODevice::ReadOnly)) << tpl.fileName().toStdString();
        EXPECT_TRUE(tpl.readAll().contains(QByteArray("data-dataset=\"") + d->templateDataset + '"'));

        if (!d->scratchTable)
            continue;
        // The scratch columns are the shared table's, in its order, and the workstation's
        // copy has the same columns.
        const TableDef* shared = Schema::find(QString::fromLatin1(d->scratchTable));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(createdColumns(shared->createStatement), d->columnNames());
        if (d->scratchCreate)
            EXPECT_EQ(createdColumns(QString::fromUtf8(d->scratchCreate)), d->columnNames());
        for (const char* widened : d->scratchWiden)
            EXPECT_TRUE(d->columnNames().contains(QString::fromLatin1(widened).section(QLatin1Char(' '), 0, 0)));
    }
    for (const char* id : {"movements", "patrol", "tour", "unchecked", "checkpoint", "events", "impacts"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
    EXPECT_EQ(Reports::byId(u"nothing"), nullptr);
}
