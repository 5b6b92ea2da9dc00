#include "store/LegacyImport.h"

#include "base/AppContext.h"
#include "base/FolderFiles.h"
#include "base/FolderLock.h"
#include "base/PendingReadings.h"
#include "base/UserInterface.h"
#include "store/BulkInsert.h"
#include "store/DataModule.h"
#include "store/DbfTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {
// A stage ends with this; its text is the stage's reason.
class StageFailure : public std::runtime_error {
public:
    explicit StageFailure(const QString& why) : std::runtime_error(why.toStdString()) {}
};

QString tr(const char* s) { return QString::fromUtf8(s); }

// One column of a new table: whether it takes numbers, and how many characters a text may have.
struct Column {
    bool numeric = false;
    bool single = false;   // a single-precision number (Float): compared as the server keeps it
    int width = 0;         // 0: no limit known
};

QHash<QString, Column> columnsOf(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT LOWER(COLUMN_NAME), DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                             "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = ?"));
    q.addBindValue(table);
    if (!q.exec())
        throw StageFailure(q.lastError().text());
    QHash<QString, Column> out;
    static const QSet<QString> numericTypes = {QStringLiteral("tinyint"), QStringLiteral("smallint"),
                                               QStringLiteral("mediumint"), QStringLiteral("int"),
                                               QStringLiteral("bigint"), QStringLiteral("float"),
                                               QStringLiteral("double"), QStringLiteral("decimal")};
    while (q.next()) {
        Column c;
        const QString type = q.value(1).toString().toLower();
        c.numeric = numericTypes.contains(type);
        c.single = type == QLatin1String("float");
        c.width = q.value(2).isNull() ? 0 : q.value(2).toInt();
        out.insert(q.value(0).toString(), c);
    }
    if (out.isEmpty())
        throw StageFailure(tr("Veritabanında %1 tablosu yok").arg(table));
    return out;
}

// Turns an old field's display text into the value its new column takes: numbers for
// numeric columns (an empty text is NULL), texts cut to the column's width.
struct Converter {
    QHash<QString, Column> columns;

    // *cut counts the texts cut to their column's width.
    QVariant value(const QString& column, const QString& text, int record, int* cut) const
    {
        const Column c = columns.value(column.toLower());
        if (c.numeric) {
            if (text.trimmed().isEmpty())
                return QVariant(QMetaType(QMetaType::Double));
            bool ok = false;
            const double v = text.trimmed().toDouble(&ok);
            if (!ok)
                throw StageFailure(tr("kayıt %1, %2 alanı: \"%3\" bir sayı değil").arg(record + 1).arg(column, text));
            return v;
        }
        if (c.width > 0 && text.size() > c.width) {
            ++*cut;
            return text.left(c.width);
        }
        return text;
    }

    // A value as a comparable text: numbers as the column keeps them, texts without the
    // blanks a fixed-width column leaves at the end (which the server ignores in comparisons).
    QString key(const QString& column, const QVariant& v) const
    {
        const Column c = columns.value(column.toLower());
        if (c.numeric) {
            if (v.isNull())
                return QStringLiteral("\x01");
            const double d = v.toDouble();
            return c.single ? QString::number(double(float(d)), 'g', 9) : QString::number(d, 'g', 17);
        }
        QString t = v.toString();
        while (!t.isEmpty() && t.back().isSpace())
            t.chop(1);
        return t;
    }
};

// A card number as the duplicate test compares it: as the server's case-insensitive
// collation does, without trailing blanks.
QString cardKey(const QString& card)
{
    QString t = card;
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return t.toCaseFolded();
}

QSqlDatabase& database(AppContext& ctx)
{
    if (!ctx.data || !ctx.data->isConnected())
        throw StageFailure(tr("Veritabanına bağlı değil"));
    return ctx.data->db();
}

QSqlQuery select(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw StageFailure(q.lastError().text());
    return q;
}

// A stage's writes are one transaction: rolled back unless committed, so a stage that fails
// (a bad record, a refused batch) leaves the tables as they were.
class StageTransaction {
public:
    explicit StageTransaction(QSqlDatabase& db) : db_(db)
    {
        if (!db_.transaction())
            throw StageFailure(tr("işlem başlatılamadı: %1").arg(db_.lastError().text()));
    }
    ~StageTransaction()
    {
        if (!committed_)
            db_.rollback();
    }
    StageTransaction(const StageTransaction&) = delete;
    StageTransaction& operator=(const StageTransaction&) = delete;
    void commit()
    {
        if (!db_.commit())
            throw StageFailure(tr("kayıtlar saklanamadı: %1").arg(db_.lastError().text()));
        committed_ = true;
    }

private:
    QSqlDatabase& db_;
    bool committed_ = false;
};

// New rows, sent to the server kBatchRows at a time as multi-row inserts with bound values.
class RowBatch {
public:
    RowBatch(QSqlDatabase& db, const QString& table, const QStringList& columns)
        : db_(db), table_(table), columns_(columns)
    {
    }
    void add(QVector<QVariant> row)
    {
        rows_.append(std::move(row));
        if (rows_.size() >= LegacyImport::kBatchRows)
            flush();
    }
    void flush()
    {
        if (rows_.isEmpty())
            return;
        try {
            BulkInsert::insert(db_, table_, columns_, rows_);
        } catch (const std::exception& e) {
            throw StageFailure(tr("%1 tablosuna yazılamadı: %2").arg(table_, QString::fromUtf8(e.what())));
        }
        rows_.clear();
    }

private:
    QSqlDatabase& db_;
    QString table_;
    QStringList columns_;
    QVector<QVector<QVariant>> rows_;
};

// The live records of an old table one after the other, with the texts of the fields the
// stage copies. Records with odd bytes in those texts are counted in the result; the progress
// goes by the table's records.
class OldRecords {
public:
    OldRecords(const DbfTable& table, const QStringList& fields, ImportStageResult& r, ProgressSink& progress)
        : table_(table), r_(r), progress_(progress)
    {
        for (const QString& f : fields)
            fields_ << table.fieldIndex(f);
        progress_.start(table_.recordCount(), r.title);
    }
    // Moves to the next live record; false after the last one.
    bool next()
    {
        while (++record_ < table_.recordCount()) {
            if (record_ % kProgressEvery == 0)
                progress_.step(record_);
            if (table_.isDeleted(record_))
                continue;
            int odd = DbfTable::NoOddBytes;
            texts_.clear();
            for (int f : fields_)
                texts_ << table_.text(record_, f, &odd);
            if (odd & DbfTable::NulBytes)
                ++r_.nulTexts;
            if (odd & DbfTable::ControlBytes)
                ++r_.controlTexts;
            return true;
        }
        progress_.step(table_.recordCount());
        return false;
    }
    int record() const { return record_; }
    // The text of the i-th field the stage named.
    const QString& text(int i) const { return texts_.at(i); }

private:
    static constexpr int kProgressEvery = 256;
    const DbfTable& table_;
    ImportStageResult& r_;
    ProgressSink& progress_;
    QList<int> fields_;
    QStringList texts_;
    int record_ = -1;
};

// Stages 1-3: patrollers, checkpoints, events. A card already in the table is skipped; a
// new row gets the highest record number plus 1. A record without card, or with a card an
// earlier record of the old table had, is skipped and counted.
void cardTable(AppContext& ctx, const QString& dataDir, const QString& file, const QString& table,
               const QStringList& fields, ImportStageResult& r, ProgressSink& progress)
{
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, file);
    old.requireFields(fields);
    const Converter conv{columnsOf(db, table)};
    const int cardField = int(fields.indexOf(QStringLiteral("Kartno")));
    StageTransaction tx(db);
    // The cards the table holds and its highest record number, read once for the stage.
    QSet<QString> present;
    {
        QSqlQuery q = select(db, QStringLiteral("SELECT Kartno FROM %1").arg(table));
        while (q.next())
            present.insert(cardKey(q.value(0).toString()));
    }
    qint64 key = 1;
    {
        QSqlQuery q = select(db, QStringLiteral("SELECT MAX(Kayitno) FROM %1").arg(table));
        if (q.next() && !q.value(0).isNull())
            key = q.value(0).toLongLong() + 1;
    }
    QSet<QString> seen;
    RowBatch batch(db, table, QStringList{QStringLiteral("Kayitno")} + fields);
    OldRecords records(old, fields, r, progress);
    while (records.next()) {
        int cut = 0;
        QVector<QVariant> values{QVariant()};
        for (int f = 0; f < fields.size(); ++f)
            values << conv.value(fields[f], records.text(f), records.record(), &cut);
        const QString card = cardKey(values.at(1 + cardField).toString());
        if (card.isEmpty()) {
            ++r.emptyKeys;
            continue;
        }
        if (seen.contains(card)) {
            ++r.duplicates;
            continue;
        }
        seen.insert(card);
        if (present.contains(card)) {
            ++r.skipped;
            continue;
        }
        values[0] = key++;
        batch.add(std::move(values));
        ++r.added;
        r.shortened += cut;
    }
    batch.flush();
    tx.commit();
    progress.finish();
}

// Stage 4: tours keep their old numbers, so that the start times and positions of stages 5
// and 6 point at the right tour. A record without tour number fails the stage; one whose
// number an earlier record had is skipped and counted.
void tours(AppContext& ctx, const QString& dataDir, ImportStageResult& r, ProgressSink& progress)
{
    static const QStringList fields = {QStringLiteral("Kayitno"), QStringLiteral("Adi"), QStringLiteral("BaslaTol"),
                                       QStringLiteral("BitTol"), QStringLiteral("Nokta"), QStringLiteral("NoktaSay"),
                                       QStringLiteral("EnAz"), QStringLiteral("EnFazla"), QStringLiteral("Sirali")};
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, QStringLiteral("TurTanim.DBF"));
    old.requireFields(fields);
    const Converter conv{columnsOf(db, QStringLiteral("turtanim"))};
    StageTransaction tx(db);
    QSet<double> present;
    {
        QSqlQuery q = select(db, QStringLiteral("SELECT Kayitno FROM turtanim"));
        while (q.next())
            present.insert(q.value(0).toDouble());
    }
    QSet<double> seen;
    RowBatch batch(db, QStringLiteral("turtanim"), fields);
    OldRecords records(old, fields, r, progress);
    while (records.next()) {
        int cut = 0;
        const QVariant key = conv.value(fields[0], records.text(0), records.record(), &cut);
        if (key.isNull())
            throw StageFailure(tr("kayıt %1: tur numarası boş").arg(records.record() + 1));
        const double number = key.toDouble();
        if (seen.contains(number)) {
            ++r.duplicates;
            continue;
        }
        seen.insert(number);
        if (present.contains(number)) {
            ++r.skipped;
            continue;
        }
        QVector<QVariant> values{key};
        for (int f = 1; f < fields.size(); ++f)
            values << conv.value(fields[f], records.text(f), records.record(), &cut);
        batch.add(std::move(values));
        ++r.added;
        r.shortened += cut;
    }
    batch.flush();
    tx.commit();
    progress.finish();
}

// Stages 5 and 6: the start times and positions of each tour, compared row by row (see
// LegacyImport.h). Kod is the first field.
void tourRows(AppContext& ctx, const QString& dataDir, const QString& file, const QString& table,
              const QStringList& fields, ImportStageResult& r, ProgressSink& progress)
{
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, file);
    old.requireFields(fields);
    const Converter conv{columnsOf(db, table)};
    const auto rowKey = [&](const QVector<QVariant>& values) {
        QStringList parts;
        for (int f = 0; f < fields.size(); ++f)
            parts << conv.key(fields[f], values.at(f));
        return parts.join(QChar(0x1F));
    };

    // The old rows, tour by tour in the order the tours first appear, each tour's rows in
    // the table's order. Every record is read and converted before anything is written.
    struct OldRow {
        QVector<QVariant> values;
        QString key;
        int cut = 0;
    };
    QStringList tourOrder;
    QHash<QString, QVector<OldRow>> oldRows;
    {
        OldRecords records(old, fields, r, progress);
        while (records.next()) {
            OldRow row;
            for (int f = 0; f < fields.size(); ++f)
                row.values << conv.value(fields[f], records.text(f), records.record(), &row.cut);
            const QString tour = conv.key(fields[0], row.values.at(0));
            if (tour.isEmpty() || row.values.at(0).isNull()) {
                ++r.emptyKeys;
                continue;
            }
            row.key = rowKey(row.values);
            if (!oldRows.contains(tour))
                tourOrder << tour;
            oldRows[tour].append(std::move(row));
        }
    }

    StageTransaction tx(db);
    // The rows the new table holds of each tour, counted by their content.
    QHash<QString, QHash<QString, int>> newRows;
    {
        QSqlQuery q = select(db, QStringLiteral("SELECT %1 FROM %2").arg(fields.join(QStringLiteral(", ")), table));
        while (q.next()) {
            QVector<QVariant> values;
            for (int f = 0; f < fields.size(); ++f)
                values << q.value(f);
            const QString tour = conv.key(fields[0], values.at(0));
            if (oldRows.contains(tour))
                ++newRows[tour][rowKey(values)];
        }
    }
    RowBatch batch(db, table, fields);
    for (const QString& tour : std::as_const(tourOrder)) {
        const QVector<OldRow>& rowsOfTour = oldRows[tour];
        QHash<QString, int> have = newRows.value(tour);
        QHash<QString, int> offered;
        for (const OldRow& row : rowsOfTour)
            ++offered[row.key];
        bool ownRows = true;   // every row the new table has of the tour is an old row of it
        for (auto it = have.cbegin(); it != have.cend() && ownRows; ++it)
            ownRows = it.value() <= offered.value(it.key());
        if (!ownRows) {
            r.skipped += int(rowsOfTour.size());
            r.keptTours += int(rowsOfTour.size());
            continue;
        }
        for (const OldRow& row : rowsOfTour) {
            int& left = have[row.key];
            if (left > 0) {
                --left;
                ++r.skipped;
                continue;
            }
            batch.add(row.values);
            ++r.added;
            r.shortened += row.cut;
        }
    }
    batch.flush();
    tx.commit();
    progress.finish();
}

// Stage 7: the old readings file is added after the readings already pending, in one atomic
// replacement of the pending file, read and written in blocks whatever its size. With no old
// file the pending file stays as it is. The same old file is not handed over twice.
void readings(AppContext& ctx, const QString& dataDir, ImportStageResult& r)
{
    const QFileInfo dirInfo(dataDir);
    if (!dirInfo.isDir())
        throw StageFailure(tr("%1: klasör yok").arg(QDir::toNativeSeparators(dataDir)));
    if (!dirInfo.isReadable() || !dirInfo.isExecutable())
        throw StageFailure(tr("%1: klasör okunamıyor").arg(QDir::toNativeSeparators(dataDir)));
    const QString oldPath = FileNames::findNoCase(dataDir, QStringLiteral("Vemar.txt"));
    if (oldPath.isEmpty()) {
        r.note = tr("Vemar.txt yok; bekleyen okumalar olduğu gibi kaldı");
        return;
    }
    QFile old(oldPath);
    if (!old.open(QIODevice::ReadOnly))
        throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(oldPath), old.errorString()));

    // Download and processing of the program folder wait while the pending file is replaced;
    // a download under way is waited for a little while, then the stage says the folder is busy.
    std::optional<FolderLock> lock;
    try {
        lock.emplace(ctx.folder.root(), 10000);
    } catch (const FolderLock::Busy& e) {
        throw StageFailure(QString::fromUtf8(e.what()));
    } catch (const FolderLock::Unusable& e) {
        throw StageFailure(QString::fromUtf8(e.what()));
    }
    const QString pendingPath = PendingReadings::path(ctx);
    QDir().mkpath(QFileInfo(pendingPath).absolutePath());
    const bool newFile = !QFileInfo::exists(pendingPath);
    QSaveFile out(pendingPath);
    if (!out.open(QIODevice::WriteOnly))
        throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(pendingPath), out.errorString()));
    if (newFile)
        FolderFiles::restrictNewFile(out);   // shared with the folder's group only, as the download's

    constexpr qint64 kBlock = 1 << 20;
    QByteArray block;
    char last = '\n';
    const auto write = [&](const QByteArray& b) {
        if (out.write(b) != b.size())
            throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(pendingPath), out.errorString()));
    };
    if (QFileInfo::exists(pendingPath)) {
        QFile pending(pendingPath);
        if (!pending.open(QIODevice::ReadOnly))
            throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(pendingPath), pending.errorString()));
        while (!(block = pending.read(kBlock)).isEmpty()) {
            write(block);
            last = block.back();
        }
        if (pending.error() != QFileDevice::NoError)
            throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(pendingPath), pending.errorString()));
    }
    if (last != '\n' && last != '\r')
        write(QByteArrayLiteral("\r\n"));   // the old lines start on a line of their own

    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 lines = 0;
    char oldLast = '\n';
    while (!(block = old.read(kBlock)).isEmpty()) {
        digest.addData(block);
        for (char c : block) {
            if (c == '\r' || (c == '\n' && oldLast != '\r'))
                ++lines;
            oldLast = c;
        }
        write(block);
    }
    if (old.error() != QFileDevice::NoError)
        throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(oldPath), old.errorString()));
    if (oldLast != '\n' && oldLast != '\r') {
        write(QByteArrayLiteral("\r\n"));
        ++lines;
    }
    const QString hex = QString::fromLatin1(digest.result().toHex());
    if (lines == 0 || hex == ctx.settings.legacyReadingsDigest()) {
        out.cancelWriting();
        r.note = lines == 0 ? tr("Vemar.txt boş") : tr("Vemar.txt daha önce aktarıldı");
        return;
    }
    if (!out.commit())
        throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(pendingPath), out.errorString()));
    ctx.settings.setLegacyReadingsDigest(hex);
    r.added = int(qMin<qint64>(lines, std::numeric_limits<int>::max()));
}

// Stage 8: the old terminal settings into the first Terminal row, whose record number
// becomes 0 (the box probe sets it to 1 later); an empty table gets that row.
void terminal(AppContext& ctx, const QString& dataDir, ImportStageResult& r)
{
    static const QStringList fields = {QStringLiteral("Terminal"), QStringLiteral("ComPort"), QStringLiteral("KartAralik")};
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, QStringLiteral("Terminal.DBF"));
    old.requireFields(fields);
    int first = 0;
    while (first < old.recordCount() && old.isDeleted(first))
        ++first;
    if (first >= old.recordCount()) {
        r.note = tr("Eski Terminal tablosunda kayıt yok; ayarlar değişmedi");
        return;
    }
    const Converter conv{columnsOf(db, QStringLiteral("terminal"))};
    QVariantList values{0};
    int odd = DbfTable::NoOddBytes;
    for (const QString& f : fields)
        values << conv.value(f, old.text(first, f, &odd), first, &r.shortened);
    r.nulTexts = (odd & DbfTable::NulBytes) ? 1 : 0;
    r.controlTexts = (odd & DbfTable::ControlBytes) ? 1 : 0;
    QSqlQuery q = select(db, QStringLiteral("SELECT Kayitno FROM terminal LIMIT 1"));
    QSqlQuery w(db);
    if (q.next()) {
        values << q.value(0);
        w.prepare(QStringLiteral("UPDATE terminal SET Kayitno = ?, Terminal = ?, ComPort = ?, KartAralik = ? WHERE Kayitno = ?"));
    } else {
        w.prepare(QStringLiteral("INSERT INTO terminal (Kayitno, Terminal, ComPort, KartAralik) VALUES (?, ?, ?, ?)"));
    }
    for (const QVariant& v : values)
        w.addBindValue(v);
    if (!w.exec())
        throw StageFailure(tr("kayıt %1 yazılamadı: %2").arg(first + 1).arg(w.lastError().text()));
    r.added = 1;
}

// What a done stage says besides its counts: what it left out and what it met, each counted.
QString stageNote(const ImportStageResult& r)
{
    QStringList parts;
    if (!r.note.isEmpty())
        parts << r.note;
    if (r.emptyKeys > 0)
        parts << (r.stage <= 3 ? tr("%1 kayıt kart numarası boş olduğu için atlandı")
                               : tr("%1 kayıt tur numarası boş olduğu için atlandı"))
                     .arg(r.emptyKeys);
    if (r.duplicates > 0)
        parts << (r.stage <= 3 ? tr("%1 kayıt kart numarası tabloda daha önce geçtiği için atlandı")
                               : tr("%1 kayıt tur numarası tabloda daha önce geçtiği için atlandı"))
                     .arg(r.duplicates);
    if (r.keptTours > 0)
        parts << tr("%1 kayıt yeni sistemde farklı tanımlanmış turlara ait olduğu için atlandı").arg(r.keptTours);
    if (r.nulTexts > 0)
        parts << tr("%1 kayıtta metin alanında NUL baytı vardı (metin orada kesildi)").arg(r.nulTexts);
    if (r.controlTexts > 0)
        parts << tr("%1 kayıtta metin alanında 0x80-0x9F baytları vardı (tablonun kod sayfası yanlış olabilir)")
                     .arg(r.controlTexts);
    if (r.shortened > 0)
        parts << tr("%1 metin sütun genişliğine kısaltıldı").arg(r.shortened);
    return parts.join(QStringLiteral("; "));
}
}

const QStringList& LegacyImport::stageTitles()
{
    static const QStringList titles = {QStringLiteral("Devriye.DBF"),    QStringLiteral("Nokta.DBF"),
                                       QStringLiteral("Olay.DBF"),       QStringLiteral("TurTanım.DBF"),
                                       QStringLiteral("TurSaat.DBF"),    QStringLiteral("TurNoktalar.DBF"),
                                       QStringLiteral("GcData.DBF"),     QStringLiteral("Terminal.DBF")};
    return titles;
}

ImportStageResult LegacyImport::runStage(AppContext& ctx, const QString& dataDir, int stage, ProgressSink* progress)
{
    ImportStageResult r;
    r.stage = stage;
    r.title = stage >= 1 && stage <= kStageCount ? stageTitles().at(stage - 1) : QString();
    NullProgress none;
    ProgressSink& p = progress ? *progress : none;
    try {
        switch (stage) {
        case 1:
            cardTable(ctx, dataDir, QStringLiteral("Devriye.DBF"), QStringLiteral("devriye"),
                      {QStringLiteral("Adi"), QStringLiteral("Soyadi"), QStringLiteral("Kartno")}, r, p);
            break;
        case 2:
            cardTable(ctx, dataDir, QStringLiteral("Nokta.DBF"), QStringLiteral("nokta"),
                      {QStringLiteral("IlkNokta"), QStringLiteral("Adi"), QStringLiteral("Kartno")}, r, p);
            break;
        case 3:
            cardTable(ctx, dataDir, QStringLiteral("Olay.DBF"), QStringLiteral("olay"),
                      {QStringLiteral("Adi"), QStringLiteral("Kartno")}, r, p);
            break;
        case 4:
            tours(ctx, dataDir, r, p);
            break;
        case 5:
            tourRows(ctx, dataDir, QStringLiteral("TurSaat.DBF"), QStringLiteral("tursaat"),
                     {QStringLiteral("Kod"), QStringLiteral("Saat"), QStringLiteral("SaatNum")}, r, p);
            break;
        case 6:
            tourRows(ctx, dataDir, QStringLiteral("TurNoktalar.DBF"), QStringLiteral("turnoktalar"),
                     {QStringLiteral("Kod"), QStringLiteral("Sirano"), QStringLiteral("Nokta")}, r, p);
            break;
        case 7:
            readings(ctx, dataDir, r);
            break;
        case 8:
            terminal(ctx, dataDir, r);
            break;
        default:
            throw StageFailure(tr("Bilinmeyen aşama %1").arg(stage));
        }
        r.done = true;
        r.note = stageNote(r);
    } catch (const std::exception& e) {
        // A failed stage stored nothing: what it had counted does not stand.
        const int stageNumber = r.stage;
        const QString title = r.title;
        r = ImportStageResult();
        r.stage = stageNumber;
        r.title = title;
        r.done = false;
        r.reason = QString::fromUtf8(e.what());
    }
    return r;
}

QList<ImportStageResult> LegacyImport::run(AppContext& ctx, const QString& dataDir,
                                           const std::function<void(const ImportStageResult&)>& onStage,
                                           ProgressSink* progress)
{
    QList<ImportStageResult> out;
    for (int s = 1; s <= kStageCount; ++s) {
        out << runStage(ctx, dataDir, s, progress);
        if (onStage)
            onStage(out.back());
    }
    return out;
}
