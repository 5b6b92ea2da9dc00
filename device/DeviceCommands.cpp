#include "device/DeviceCommands.h"

#include "device/SerialLink.h"

namespace {
// One exchange: drop what arrived unasked, write the frame, read the answer.
AnswerFrame exchange(SerialLink& link, const CommandFrame& frame, int answerSize = kAnswerSize)
{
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
}

QString DeviceCommands::comPortColumnText(const QString& port)
{
    constexpr int kWidth = 20;
    if (port.size() <= kWidth)
        return port;
    return port.section(QLatin1Char('/'), -1).left(kWidth);
}

ProbeResult DeviceCommands::probe(SerialLink& link, const QStringList& ports)
{
    ProbeResult r;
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
            return r;
        }
    }
    // The port tried last stays open (or closed when it failed to open).
    return r;
}

VersionResult DeviceCommands::readVersion(SerialLink& link)
{
    const AnswerFrame a = exchange(link, CommandFrame::make(Command::Version));
    VersionResult r;
    r.state = stateOf(a);
    if (r.state == AnswerState::Good)
        r.version = a.versionText();
    return r;
}

IdentityResult DeviceCommands::readIdentity(SerialLink& link)
{
    const AnswerFrame a = exchange(link, CommandFrame::make(Command::Status));
    IdentityResult r;
    r.state = stateOf(a);
    if (r.state != AnswerState::Good)
        return r;
    r.readerId = a.readerId();
    r.productionDate = a.productionDate();
    return r;
}

ClockResult DeviceCommands::setClock(SerialLink& link, const QDateTime& now)
{
    ClockResult r;
    r.moment = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const AnswerFrame a = exchange(link, CommandFrame::setClock(r.moment));
    r.set = a.acknowledged();
    r.text = r.set ? r.moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
    return r;
}

RecordCountResult DeviceCommands::readRecordCount(SerialLink& link)
{
    const AnswerFrame a = exchange(link, CommandFrame::make(Command::RecordCount));
    RecordCountResult r;
    r.state = stateOf(a);
    if (r.state == AnswerState::Good)
        r.count = a.recordCount();
    return r;
}

MemoryGauge DeviceCommands::memoryGauge(const QDate& productionDate, int recordCount)
{
    MemoryGauge g;
    // Readers made on or before 2009-03-17 have no gauge (a null date is no reader).
    g.visible = productionDate.isValid() && productionDate > QDate(2009, 3, 17);
    if (g.visible)
        g.position = recordCount == 0 ? 0.0 : double(recordCount) / 7200.0 * 100.0;
    return g;
}

BatteryResult DeviceCommands::readBattery(SerialLink& link)
{
    static const int kPositions[6] = {0, 20, 50, 65, 85, 100};
    BatteryResult r;
    const AnswerFrame a = exchange(link, CommandFrame::make(Command::Status));
    r.good = a.good();
    if (!r.good)
        return r;
    r.level = a.batteryLevel();
    r.known = r.level <= 5;
    if (r.known) {
        r.gaugePosition = kPositions[r.level];
        r.lowWarning = r.level <= 1;
        r.textOffset = 125 + r.level;
    }
    return r;
}

ShockResult DeviceCommands::readShocks(SerialLink& link)
{
    ShockResult r;
    const AnswerFrame a = exchange(link, CommandFrame::make(Command::Status));
    r.good = a.good();
    if (r.good) {
        r.count = a.shockCount();
        r.showGroup = r.count > 0;
    }
    return r;
}

ClearResult DeviceCommands::clearMemory(SerialLink& link)
{
    ClearResult r;
    r.good = exchange(link, CommandFrame::make(Command::ClearMemory)).good();
    return r;
}
