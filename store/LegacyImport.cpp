#include "store/LegacyImport.h"

#include "base/AppContext.h"
#include "base/FolderLock.h"
#include "base/PendingReadings.h"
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
    int width = 0;   // 0: no limit known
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
        c.numeric = numericTypes.contains(q.value(1).toString().toLower());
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
    QString table;
    int shortened = 0;

    QVariant value(const QString& column, const QString& text, int record)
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
            ++shortened;
            return text.left(c.width);
        }
        return text;
    }
};

bool exists(QSqlDatabase& db, const QString& sql, const QVariant& value)
{
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(value);
    if (!q.exec())
        throw StageFailure(q.lastError().text());
    return q.next();
}

void execBound(QSqlDatabase& db, const QString& sql, const QVariantList& values, int record)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw StageFailure(tr("kayıt %1 yazılamadı: %2").arg(record + 1).arg(q.lastError().text()));
}

QSqlDatabase& database(AppContext& ctx)
{
    if (!ctx.data || !ctx.data->isConnected())
        throw StageFailure(tr("Veritabanına bağlı değil"));
    return ctx.data->db();
}

void noteShortened(ImportStageResult& r, const Converter& conv)
{
    if (conv.shortened > 0)
        r.note = tr("%1 metin sütun genişliğine kısaltıldı").arg(conv.shortened);
}

// Stages 1-3: patrollers, checkpoints, events. A card already in the table is skipped; a
// new row gets the highest record number plus 1.
void cardTable(AppContext& ctx, const QString& dataDir, const QString& file, const QString& table,
               const QStringList& fields, ImportStageResult& r)
{
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, file);
    old.requireFields(fields);
    Converter conv{columnsOf(db, table), table};
    const QString dupSql = QStringLiteral("SELECT 1 FROM %1 WHERE Kartno = ? LIMIT 1").arg(table);
    const QString maxSql = QStringLiteral("SELECT MAX(Kayitno) FROM %1").arg(table);
    const QString insertSql = QStringLiteral("INSERT INTO %1 (Kayitno, %2) VALUES (?%3)")
                                  .arg(table, fields.join(QStringLiteral(", ")),
                                       QStringLiteral(", ?").repeated(fields.size()));
    for (int i = 0; i < old.recordCount(); ++i) {
        if (old.isDeleted(i))
            continue;
        const QString card = old.text(i, QStringLiteral("Kartno"));
        if (exists(db, dupSql, card)) {
            ++r.skipped;
            continue;
        }
        QSqlQuery m(db);
        if (!m.exec(maxSql))
            throw StageFailure(m.lastError().text());
        const qint64 key = m.next() && !m.value(0).isNull() ? m.value(0).toLongLong() + 1 : 1;
        QVariantList values{key};
        for (const QString& f : fields)
            values << conv.value(f, old.text(i, f), i);
        execBound(db, insertSql, values, i);
        ++r.added;
    }
    noteShortened(r, conv);
}

// Stage 4: tours keep their old numbers, so that the start times and positions of stages 5
// and 6 point at the right tour.
void tours(AppContext& ctx, const QString& dataDir, ImportStageResult& r)
{
    static const QStringList fields = {QStringLiteral("Kayitno"), QStringLiteral("Adi"), QStringLiteral("BaslaTol"),
                                       QStringLiteral("BitTol"), QStringLiteral("Nokta"), QStringLiteral("NoktaSay"),
                                       QStringLiteral("EnAz"), QStringLiteral("EnFazla"), QStringLiteral("Sirali")};
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, QStringLiteral("TurTanim.DBF"));
    old.requireFields(fields);
    Converter conv{columnsOf(db, QStringLiteral("turtanim")), QStringLiteral("turtanim")};
    const QString insertSql = QStringLiteral("INSERT INTO turtanim (%1) VALUES (?%2)")
                                  .arg(fields.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(fields.size() - 1));
    for (int i = 0; i < old.recordCount(); ++i) {
        if (old.isDeleted(i))
            continue;
        const QVariant key = conv.value(QStringLiteral("Kayitno"), old.text(i, QStringLiteral("Kayitno")), i);
        if (key.isNull())
            throw StageFailure(tr("kayıt %1: tur numarası boş").arg(i + 1));
        if (exists(db, QStringLiteral("SELECT 1 FROM turtanim WHERE Kayitno = ? LIMIT 1"), key)) {
            ++r.skipped;
            continue;
        }
        QVariantList values;
        for (const QString& f : fields)
            values << conv.value(f, old.text(i, f), i);
        execBound(db, insertSql, values, i);
        ++r.added;
    }
    noteShortened(r, conv);
}

// Stages 5 and 6: the start times and positions of each tour. A tour that already had rows
// in the new table when the stage began is left as it is; every row of any other tour is
// taken over (not only its first).
void tourRows(AppContext& ctx, const QString& dataDir, const QString& file, const QString& table,
              const QStringList& fields, ImportStageResult& r)
{
    QSqlDatabase& db = database(ctx);
    DbfTable old(dataDir, file);
    old.requireFields(fields);
    Converter conv{columnsOf(db, table), table};
    QSet<QString> toursBefore;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT DISTINCT Kod FROM %1").arg(table)))
            throw StageFailure(q.lastError().text());
        while (q.next())
            toursBefore.insert(q.value(0).toString());
    }
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                                  .arg(table, fields.join(QStringLiteral(", ")),
                                       QStringLiteral(", ?").repeated(fields.size() - 1));
    for (int i = 0; i < old.recordCount(); ++i) {
        if (old.isDeleted(i))
            continue;
        const QString tour = conv.value(QStringLiteral("Kod"), old.text(i, QStringLiteral("Kod")), i).toString();
        if (toursBefore.contains(tour)) {
            ++r.skipped;
            continue;
        }
        QVariantList values;
        for (const QString& f : fields)
            values << conv.value(f, old.text(i, f), i);
        execBound(db, insertSql, values, i);
        ++r.added;
    }
    noteShortened(r, conv);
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
    }
    const QString pendingPath = PendingReadings::path(ctx);
    QDir().mkpath(QFileInfo(pendingPath).absolutePath());
    QSaveFile out(pendingPath);
    if (!out.open(QIODevice::WriteOnly))
        throw StageFailure(tr("%1: %2").arg(QDir::toNativeSeparators(pendingPath), out.errorString()));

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
    Converter conv{columnsOf(db, QStringLiteral("terminal")), QStringLiteral("terminal")};
    QVariantList values{0};
    for (const QString& f : fields)
        values << conv.value(f, old.text(first, f), first);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT Kayitno FROM terminal LIMIT 1")))
        throw StageFailure(q.lastError().text());
    if (q.next()) {
        values << q.value(0);
        execBound(db, QStringLiteral("UPDATE terminal SET Kayitno = ?, Terminal = ?, ComPort = ?, KartAralik = ? WHERE Kayitno = ?"),
                  values, first);
    } else {
        execBound(db, QStringLiteral("INSERT INTO terminal (Kayitno, Terminal, ComPort, KartAralik) VALUES (?, ?, ?, ?)"),
                  values, first);
    }
    r.added = 1;
    noteShortened(r, conv);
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

bool LegacyImport::present(const QString& legacyFolder)
{
    if (legacyFolder.isEmpty())
        return false;
    const QString exe = FileNames::findNoCase(legacyFolder, QStringLiteral("Vemar.exe"));
    return !exe.isEmpty() && QFileInfo(exe).isFile();
}

QString LegacyImport::dataFolder(const QString& folder)
{
    const QString data = FileNames::findNoCase(folder, QStringLiteral("Data"));
    return !data.isEmpty() && QFileInfo(data).isDir() ? data : folder;
}

ImportStageResult LegacyImport::runStage(AppContext& ctx, const QString& dataDir, int stage)
{
    ImportStageResult r;
    r.stage = stage;
    r.title = stage >= 1 && stage <= kStageCount ? stageTitles().at(stage - 1) : QString();
    try {
        switch (stage) {
        case 1:
            cardTable(ctx, dataDir, QStringLiteral("Devriye.DBF"), QStringLiteral("devriye"),
                      {QStringLiteral("Adi"), QStringLiteral("Soyadi"), QStringLiteral("Kartno")}, r);
            break;
        case 2:
            cardTable(ctx, dataDir, QStringLiteral("Nokta.DBF"), QStringLiteral("nokta"),
                      {QStringLiteral("IlkNokta"), QStringLiteral("Adi"), QStringLiteral("Kartno")}, r);
            break;
        case 3:
            cardTable(ctx, dataDir, QStringLiteral("Olay.DBF"), QStringLiteral("olay"),
                      {QStringLiteral("Adi"), QStringLiteral("Kartno")}, r);
            break;
        case 4:
            tours(ctx, dataDir, r);
            break;
        case 5:
            tourRows(ctx, dataDir, QStringLiteral("TurSaat.DBF"), QStringLiteral("tursaat"),
                     {QStringLiteral("Kod"), QStringLiteral("Saat"), QStringLiteral("SaatNum")}, r);
            break;
        case 6:
            tourRows(ctx, dataDir, QStringLiteral("TurNoktalar.DBF"), QStringLiteral("turnoktalar"),
                     {QStringLiteral("Kod"), QStringLiteral("Sirano"), QStringLiteral("Nokta")}, r);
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
    } catch (const std::exception& e) {
        r.done = false;
        r.reason = QString::fromUtf8(e.what());
    }
    return r;
}

QList<ImportStageResult> LegacyImport::run(AppContext& ctx, const QString& dataDir,
                                           const std::function<void(const ImportStageResult&)>& onStage)
{
    QList<ImportStageResult> out;
    for (int s = 1; s <= kStageCount; ++s) {
        out << runStage(ctx, dataDir, s);
        if (onStage)
            onStage(out.back());
    }
    return out;
}
