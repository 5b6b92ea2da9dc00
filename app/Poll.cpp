/*
 * Runs the device commands on the context's one serial link and folds each answer into the
 * caller's ReaderStatus and the current TerminalQ row. runPollSequence applies each result and
 * notifies the observer before it sends the next command. downloadReadings and clearAfterDownload
 * then read the status and terminal row the poll left. Apart from the clock text, an answer that
 * was not good leaves the earlier status value in place.
 */
#include "app/Poll.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "device/SerialLink.h"
#include "store/DataModule.h"

#include <pwd.h>
#include <unistd.h>

namespace {
// Opens TerminalQ on the whole terminal table the first time it is needed and returns it; returns
// null without a database, in which case the store functions write nothing.
Dataset* terminalRow(AppContext& ctx)
{
    if (!ctx.data)
        return nullptr;
    Dataset& t = ctx.data->TerminalQ();
    if (!t.isOpen()) {
        t.setSql(QStringLiteral("Select * from terminal"));
        t.open();
    }
    return &t;
}

void postTerminal(Dataset& t)
{
    if (!t.post())
        t.cancel();   // a record rule refused and said why
}

QString mainText(AppContext& ctx, int offset)
{
    try {
        return ctx.language.section(QStringLiteral("AnaMenuFRM")).text(offset);
    } catch (const LanguageError&) {
        return QString();
    }
}
}

SerialLink& serialLink(AppContext& ctx)
{
    // Made on the first call and kept in the context, so every later caller shares the same link
    // and the port it left open.
    if (!ctx.serial)
        ctx.serial = std::make_shared<SerialLink>();
    return *ctx.serial;
}

void Poll::storeTerminalPort(AppContext& ctx, const QString& port)
{
    Dataset* t = terminalRow(ctx);
    if (!t)
        return;
    t->edit();
    t->setValue(QStringLiteral("Kayitno"), 1);
    t->setValue(QStringLiteral("ComPort"), DeviceCommands::comPortColumnText(port));
    t->setValue(QStringLiteral("KartAralik"), 0);
    postTerminal(*t);
}

void Poll::storeTerminalId(AppContext& ctx, const QString& readerId)
{
    Dataset* t = terminalRow(ctx);
    if (!t)
        return;
    t->edit();
    t->setValue(QStringLiteral("Terminal"), readerId);
    postTerminal(*t);
}

QString Poll::terminalText(AppContext& ctx, const ReaderStatus& s)
{
    if (ctx.data) {
        Dataset& t = ctx.data->TerminalQ();
        // An open but empty table gives an empty terminal text rather than the reader id; only a
        // closed query or no database falls back to readerIdText.
        if (t.isOpen() && !t.isEmpty())
            return t.text(QStringLiteral("Terminal"));
        if (t.isOpen())
            return QString();
    }
    return s.readerIdText;
}

void Poll::applyProbe(AppContext& ctx, ReaderStatus& s, const ProbeResult& r)
{
    // A failed probe stores nothing, so the status bar keeps the port from the last probe that
    // found the box.
    if (!r.found)
        return;
    s.comPortText = r.port;
    storeTerminalPort(ctx, r.port);
}

void Poll::applyVersion(ReaderStatus& s, const VersionResult& r)
{
    if (r.state == AnswerState::Good)
        s.readerVersion = r.version;
}

void Poll::applyIdentity(AppContext& ctx, ReaderStatus& s, const IdentityResult& r)
{
    // Without a good answer the production date and id of an earlier reader stay, and the terminal
    // row is not written.
    if (r.state != AnswerState::Good)
        return;
    s.productionDate = r.productionDate;
    s.readerIdText = QString::number(r.readerId);
    storeTerminalId(ctx, s.readerIdText);
}

void Poll::applyClock(ReaderStatus& s, const ClockResult& r) { s.clockText = r.text; }

void Poll::applyRecordCount(ReaderStatus& s, const RecordCountResult& r)
{
    if (r.state == AnswerState::Good)
        s.readerRecordCount = r.count;
}

QString Poll::userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("KULLANICI"));
}

QStringList Poll::portProblemTexts(AppContext& ctx, const ProbeResult& r)
{
    QStringList out;
    if (r.found)
        return out;
    for (const PortProbe& p : r.ports) {
        // Only ports whose probe failed can add a text, and only for the busy and permission
        // failures; other failure kinds add nothing.
        if (p.outcome != PortProbe::Outcome::Failed)
            continue;
        if (p.failure == PortFailure::Busy) {
            QString t = mainText(ctx, 137);
            if (t.isEmpty())
                t = QStringLiteral("Kutu: %1 bağlantı noktası başka bir program tarafından kullanılıyor.");
            out << t.arg(p.port);
        } else if (p.failure == PortFailure::NoPermission) {
            QString t = mainText(ctx, 138);
            if (t.isEmpty())
                t = QStringLiteral("Kutu: %1 bağlantı noktasını açma izniniz yok. Kullanıcıyı dialout grubuna "
                                   "ekleyin (sudo usermod -aG dialout %2) ve oturumu kapatıp yeniden açın.");
            // The port fills %1 and the user name fills %2 of the text.
            out << t.arg(p.port, userName());
        }
    }
    return out;
}

MemoryGauge Poll::memoryGauge(const ReaderStatus& s)
{
    return DeviceCommands::memoryGauge(s.productionDate, s.readerRecordCount);
}

QString Poll::batteryText(AppContext& ctx, const BatteryResult& r)
{
    return r.good && r.known ? mainText(ctx, r.textOffset) : QString();
}

PollResult runPollSequence(AppContext& ctx, ReaderStatus& status, PollObserver* observer)
{
    // A local do-nothing observer is used when none was given, so each step can notify without a
    // null check.
    PollObserver none;
    PollObserver& o = observer ? *observer : none;
    PollResult r;
    SerialLink& link = serialLink(ctx);
    try {
        // Ports the user named are the only ones tried: the box found on another port would be
        // another box than the one asked for.
        if (ctx.chosenPorts.isEmpty())
            SerialPorts::listPorts(status.portList, ctx.settings.extraPorts());
        r.probe = DeviceCommands::probe(link, ctx.chosenPorts.isEmpty() ? status.portList : ctx.chosenPorts);
        Poll::applyProbe(ctx, status, r.probe);
        o.probed(r.probe);
        // Without a box on any port nothing can answer the reader's commands: each would only
        // wait out its time-out on the port left open. Their no-answer results are applied
        // without sending, so a poll without a box takes the time of one probe and shows what
        // the unanswered commands would have shown.
        const bool box = r.probe.found;
        r.version = box ? DeviceCommands::readVersion(link) : VersionResult{};
        Poll::applyVersion(status, r.version);
        o.versionRead(r.version);
        r.identity = box ? DeviceCommands::readIdentity(link) : IdentityResult{};
        Poll::applyIdentity(ctx, status, r.identity);
        o.identityRead(r.identity);
        r.clock = box ? DeviceCommands::setClock(link, CalendarTime::localNow()) : ClockResult{};
        Poll::applyClock(status, r.clock);
        o.clockSet(r.clock);
        r.recordCount = box ? DeviceCommands::readRecordCount(link) : RecordCountResult{};
        Poll::applyRecordCount(status, r.recordCount);
        o.recordCountRead(r.recordCount);
        // The gauge comes from the status, not from this poll's answers, so without a reader it
        // still reflects what an earlier poll stored.
        r.gauge = Poll::memoryGauge(status);
        o.memoryGaugeSet(r.gauge);
        // The status version is tested, and an unanswered version command leaves it unchanged;
        // after a reader once answered with kVersion2, a poll without a box still reports default
        // battery and shock results.
        if (status.readerVersion == kVersion2) {
            r.statusRead = true;
            r.battery = box ? DeviceCommands::readBattery(link) : BatteryResult{};
            r.battery.gaugeText = Poll::batteryText(ctx, r.battery);
            o.batteryRead(r.battery);
            r.shocks = box ? DeviceCommands::readShocks(link) : ShockResult{};
            o.shocksRead(r.shocks);
        }
    } catch (const std::exception& e) {
        // Any exception, including one from storing the terminal row, ends the sequence; results
        // of commands not yet reached keep their default values.
        r.aborted = true;
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
    }
    r.status = status;
    return r;
}

DownloadResult downloadReadings(AppContext& ctx, const ReaderStatus& status, ProgressSink& progress)
{
    DownloadRequest request;
    request.version = status.readerVersion;
    request.terminal = Poll::terminalText(ctx, status);
    request.folder = ctx.folder;
    bool ok = false;
    // Only a non-negative integer from the settings overrides the request's quiet time; an empty,
    // non-numeric or negative entry keeps its default.
    const int quiet = ctx.settings.entry(QStringLiteral("Device/QuietTimeMs")).trimmed().toInt(&ok);
    if (ok && quiet >= 0)
        request.quietMs = quiet;
    return download(serialLink(ctx), request, progress);
}

bool deletePolicyAsks(AppContext& ctx, const FetchOptions& options)
{
    if (options.undefinedListOpen || !ctx.data)
        return false;
    Dataset& t = ctx.data->TerminalQ();
    if (!t.isOpen() || t.isEmpty())
        return false;
    // Only exactly "E" asks; any other value means clearing without a question.
    return t.text(QStringLiteral("SilmeDurum")) == QLatin1String("E");
}

ClearOutcome clearAfterDownload(AppContext& ctx, const DownloadResult& result, const FetchOptions& options)
{
    ClearOutcome o;
    // An unsafe download returns before the policy is consulted, so the user is never asked about
    // memory that will be kept anyway.
    if (!result.safeToClear()) {
        o.kept = true;
        if (ctx.ui)
            ctx.ui->message(result.keepReason());
        return o;
    }
    if (deletePolicyAsks(ctx, options)) {
        o.asked = true;
        QString text, caption;
        try {
            const TextSection main = ctx.language.section(QStringLiteral("AnaMenuFRM"));
            text = main.text(123);
            caption = main.text(124);
        } catch (const LanguageError&) {
        }
        if (text.isEmpty())
            text = QStringLiteral("Kalem hafızası silinsin mi?");
        // With no user interface to ask, the answer counts as no and the memory is kept.
        if (!ctx.ui || !ctx.ui->question(text, caption)) {
            o.declined = true;
            return o;
        }
    }
    o.sent = true;
    o.cleared = DeviceCommands::clearMemory(serialLink(ctx)).good;
    return o;
}
