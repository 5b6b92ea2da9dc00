#include "device/DeviceCommands.h"

#include "device/SerialLink.h"

#include <QSet>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

QStringList ProbeResult::failedWith(PortFailure failure) const
{
    QStringList out;
    for (const PortProbe& p : ports)
        if (p.outcome == PortProbe::Outcome::Failed && p.failure == failure)
            out << p.port;
    return out;
}

namespace {
// The ports probed at once. Each worker owns its link until it has finished; then the link is
// left here for the caller to take over, or, once the caller has decided, closed by the
// worker itself.
struct ProbeRun {
    struct Slot {
        bool done = false;
        bool greeted = false;
        PortFailure failure = PortFailure::None;
        std::unique_ptr<SerialLink> link;
    };
    std::mutex mutex;
    std::condition_variable changed;
    bool decided = false;
    std::vector<Slot> ports;
};

// Ports a probe worker has in hand, over all probes of the process. A worker of an earlier
// probe may still wait on a silent port after its probe returned; a new probe's worker for that
// port waits for it (at most one probe read) rather than find the port held and call it busy.
struct PortsInHand {
    std::mutex mutex;
    std::condition_variable released;
    QSet<QString> ports;
};
PortsInHand& portsInHand()
{
    static PortsInHand* p = new PortsInHand;   // never destroyed: late workers may outlive main()
    return *p;
}

void probeOnePort(const std::shared_ptr<ProbeRun>& run, size_t index, const QString& port)
{
    PortsInHand& hand = portsInHand();
    {
        std::unique_lock<std::mutex> lock(hand.mutex);
        hand.released.wait(lock, [&] { return !hand.ports.contains(port); });
        hand.ports.insert(port);
    }
    auto link = std::make_unique<SerialLink>();
    bool greeted = false;
    // A port that opened but refused a setting stays open, and the frame is not sent to it.
    const bool opened = link->open(port);
    if (opened) {
        link->discardInput();
        if (link->write(CommandFrame::probe().toBytes()))
            greeted = DeviceGreeting::matches(link->read(kProbeReadSize));
    }
    std::unique_ptr<SerialLink> late;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        ProbeRun::Slot& slot = run->ports[index];
        slot.done = true;
        slot.greeted = greeted;
        slot.failure = link->lastFailure();
        if (run->decided)
            late = std::move(link);    // nobody waits for this port any more: let it go
        else
            slot.link = std::move(link);
    }
    late.reset();
    {
        // The port is closed (late) or handed to the caller, who decides on it.
        std::lock_guard<std::mutex> lock(hand.mutex);
        hand.ports.remove(port);
    }
    hand.released.notify_all();
    run->changed.notify_all();
}

// The winner in list order once it is known: the index of the first port that greeted when
// every port before it has finished without greeting, -1 when every port finished without
// greeting; nullopt while an earlier port is still waiting.
std::optional<int> decided(const ProbeRun& run)
{
    for (size_t i = 0; i < run.ports.size(); ++i) {
        if (!run.ports[i].done)
            return std::nullopt;
        if (run.ports[i].greeted)
            return int(i);
    }
    return -1;
}
}

ProbeResult DeviceCommands::probe(SerialLink& link, const QStringList& ports)
{
    ProbeResult r;
    if (ports.isEmpty())
        return r;
    // The port held now may be in the list: its worker must be able to open it.
    link.close();

    auto run = std::make_shared<ProbeRun>();
    run->ports.resize(size_t(ports.size()));
    for (qsizetype i = 0; i < ports.size(); ++i)
        std::thread(probeOnePort, run, size_t(i), ports[i]).detach();

    std::vector<std::unique_ptr<SerialLink>> unused;   // closed after the lock is let go
    {
        std::unique_lock<std::mutex> lock(run->mutex);
        std::optional<int> winner;
        run->changed.wait(lock, [&] { return (winner = decided(*run)).has_value(); });
        run->decided = true;
        const int kept = *winner >= 0 ? *winner : int(ports.size()) - 1;
        for (qsizetype i = 0; i < ports.size(); ++i) {
            ProbeRun::Slot& slot = run->ports[size_t(i)];
            PortProbe p;
            p.port = ports[i];
            if (slot.done) {
                p.failure = slot.failure;
                p.outcome = slot.greeted                         ? PortProbe::Outcome::Greeted
                            : slot.failure == PortFailure::None ? PortProbe::Outcome::Silent
                                                                : PortProbe::Outcome::Failed;
                if (i == kept && slot.link)
                    link.takeOver(*slot.link);
                if (slot.link)
                    unused.push_back(std::move(slot.link));
            }
            r.ports << p;
        }
        if (*winner >= 0) {
            r.found = true;
            r.port = ports[*winner];
        }
        // The ports the list order went through: up to the box's, or all of them.
        r.tried = *winner >= 0 ? ports.mid(0, *winner + 1) : ports;
    }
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
