#include "device/DeviceCommands.h"

#include "base/AppContext.h"
#include "base/CalendarTime.h"
#include "base/UserInterface.h"
#include "device/SerialLink.h"
#include "store/DataModule.h"

namespace {
// One exchange: drop what arrived unasked, write the frame, read the answer.
AnswerFrame exchange(AppContext& ctx, const CommandFrame& frame, int answerSize = kAnswerSize)
{
    SerialLink& link = SerialPorts::link(ctx);
    link.discardInput();
    if (!link.write(frame.toBytes()))
        return AnswerFrame();   // a closed port: the command takes its no-answer path
    return AnswerFrame(link.read(answerSize));
}

AnswerState stateOf(const AnswerFrame& a)
{
    if (!a.complete())
        return AnswerState::NoAnswer;
    return a.good() ? AnswerState::Good : AnswerState::WrongFirstByte;
}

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

QString DeviceCommands::comPortColumnText(const QString& port)
{
    constexpr int kWidth = 20;
    if (port.size() <= kWidth)
        return port;
    return port.section(QLatin1Char('/'), -1).left(kWidth);
}

void DeviceCommands::storeTerminalPort(AppContext& ctx, const QString& port)
{
    Dataset* t = terminalRow(ctx);
    if (!t)
        return;
    t->edit();
    t->setValue(QStringLiteral("Kayitno"), 1);
    t->setValue(QStringLiteral("ComPort"), comPortColumnText(port));
    t->setValue(QStringLiteral("KartAralik"), 0);
    postTerminal(*t);
}

void DeviceCommands::storeTerminalId(AppContext& ctx, const QString& readerId)
{
    Dataset* t = terminalRow(ctx);
    if (!t)
        return;
    t->edit();
    t->setValue(QStringLiteral("Terminal"), readerId);
    postTerminal(*t);
}

ProbeResult DeviceCommands::probe(AppContext& ctx)
{
    ProbeResult r;
    SerialPorts::listPorts(ctx);
    SerialLink& link = SerialPorts::link(ctx);
    const QStringList ports = ctx.portList;
    for (const QString& port : ports) {
        r.tried << port;
        if (!link.open(port))
            continue;   // missing, in use, or refused a setting: the frame is not sent
        link.discardInput();
        if (!link.write(CommandFrame::probe().toBytes()))
            continue;
        if (DeviceGreeting::matches(link.read(kProbeReadSize))) {
            r.found = true;
            r.port = port;
            ctx.comPortText = port;
            storeTerminalPort(ctx, port);
            return r;
        }
    }
    // The port tried last stays open (or closed when it failed to open).
    return r;
}

VersionResult DeviceCommands::readVersion(AppContext& ctx)
{
    const AnswerFrame a = exchange(ctx, CommandFrame::make(Command::Version));
    VersionResult r;
    r.state = stateOf(a);
    if (r.state == AnswerState::Good)
        ctx.readerVersion = a.versionText();
    r.version = ctx.readerVersion;
    return r;
}

IdentityResult DeviceCommands::readIdentity(AppContext& ctx)
{
    const AnswerFrame a = exchange(ctx, CommandFrame::make(Command::Status));
    IdentityResult r;
    r.state = stateOf(a);
    if (r.state != AnswerState::Good)
        return r;
    r.readerId = a.readerId();
    r.productionDate = a.productionDate();
    ctx.productionDate = r.productionDate;
    ctx.readerIdText = QString::number(r.readerId);
    storeTerminalId(ctx, ctx.readerIdText);
    return r;
}

ClockResult DeviceCommands::setClock(AppContext& ctx, const QDateTime& now)
{
    ClockResult r;
    r.moment = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const AnswerFrame a = exchange(ctx, CommandFrame::setClock(r.moment));
    r.set = a.acknowledged();
    r.text = r.set ? r.moment.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString();
    ctx.clockText = r.text;
    return r;
}

ClockResult DeviceCommands::setClock(AppContext& ctx) { return setClock(ctx, CalendarTime::localNow()); }

RecordCountResult DeviceCommands::readRecordCount(AppContext& ctx)
{
    const AnswerFrame a = exchange(ctx, CommandFrame::make(Command::RecordCount));
    RecordCountResult r;
    r.state = stateOf(a);
    if (r.state == AnswerState::Good)
        ctx.readerRecordCount = a.recordCount();
    r.count = ctx.readerRecordCount;
    return r;
}

MemoryGauge DeviceCommands::memoryGauge(const AppContext& ctx)
{
    MemoryGauge g;
    // Readers made on or before 2009-03-17 have no gauge (a null date is no reader).
    g.visible = ctx.productionDate.isValid() && ctx.productionDate > QDate(2009, 3, 17);
    if (g.visible)
        g.position = ctx.readerRecordCount == 0 ? 0.0 : double(ctx.readerRecordCount) / 7200.0 * 100.0;
    return g;
}

BatteryResult DeviceCommands::readBattery(AppContext& ctx)
{
    static const int kPositions[6] = {0, 20, 50, 65, 85, 100};
    BatteryResult r;
    const AnswerFrame a = exchange(ctx, CommandFrame::make(Command::Status));
    r.good = a.good();
    if (!r.good)
        return r;
    r.level = a.batteryLevel();
    r.known = r.level <= 5;
    if (r.known) {
        r.gaugePosition = kPositions[r.level];
        r.lowWarning = r.level <= 1;
        r.textOffset = 125 + r.level;
        r.gaugeText = mainText(ctx, r.textOffset);
    }
    return r;
}

ShockResult DeviceCommands::readShocks(AppContext& ctx)
{
    ShockResult r;
    const AnswerFrame a = exchange(ctx, CommandFrame::make(Command::Status));
    r.good = a.good();
    if (r.good) {
        r.count = a.shockCount();
        r.showGroup = r.count > 0;
    }
    return r;
}

ClearResult DeviceCommands::clearMemory(AppContext& ctx)
{
    ClearResult r;
    r.good = exchange(ctx, CommandFrame::make(Command::ClearMemory)).good();
    return r;
}

PollResult runPollSequence(AppContext& ctx, PollObserver* observer)
{
    PollObserver none;
    PollObserver& o = observer ? *observer : none;
    PollResult r;
    try {
        r.probe = DeviceCommands::probe(ctx);
        o.probed(r.probe);
        r.version = DeviceCommands::readVersion(ctx);
        o.versionRead(r.version);
        r.identity = DeviceCommands::readIdentity(ctx);
        o.identityRead(r.identity);
        r.clock = DeviceCommands::setClock(ctx);
        o.clockSet(r.clock);
        r.recordCount = DeviceCommands::readRecordCount(ctx);
        o.recordCountRead(r.recordCount);
        r.gauge = DeviceCommands::memoryGauge(ctx);
        o.memoryGaugeSet(r.gauge);
        if (ctx.readerVersion == kVersion2) {
            r.statusRead = true;
            r.battery = DeviceCommands::readBattery(ctx);
            o.batteryRead(r.battery);
            r.shocks = DeviceCommands::readShocks(ctx);
            o.shocksRead(r.shocks);
        }
    } catch (const std::exception& e) {
        r.aborted = true;
        if (ctx.ui)
            ctx.ui->showError(QString::fromUtf8(e.what()));
    }
    return r;
}
