// velmarond-sim: the communication box with a first- or second-generation reader on it,
// played on a pseudo-terminal. The application (or a test) opens the terminal's device path
// like any serial port, found through the setting ExtraPorts.
//
//   velmarond-sim --link /tmp/reader (or --pty-link) --state /tmp/reader.json --readings patrol.txt
//                 [--generation 1|2] [--id 1234] [--production 2012-05-29] [--battery 5]
//                 [--shocks 0] [--duration 10] [--bell 3=07:30 ...] [--slots 24]
//                 [--generate N] [--pace] [--fault NAME ...] [--fault-frame K] [--stall-ms MS]
//                 [--greet-delay-ms MS]
//
// A readings file holds one reading a line: ten hex digits of the card, then the date and the
// time ("0A1B2C3D4E 2009-03-17 14:05:33"); blank lines and lines starting with # are skipped.
// --generate N makes N readings instead. The device path is printed on standard output
// ("pty /dev/pts/N") and, with --link, made reachable through a symbolic link.
//
// The state (memory left, clock, bells, duration, every frame received) is written as JSON to
// the --state file before each answer goes out, so a reader of the answer finds it current.
//
// Faults (--fault, repeatable):
//   no-box            nothing answers at all
//   no-reader         the box answers the probe, nothing else answers
//   greeting-extra    the probe answer carries two bytes after "@Velmarond"
//   greeting-partial  the probe answer is only "@Velm"
//   wrong-answer-byte answers other than probe and download start with "#" instead of "@"
//   no-ack            set commands answer "@" and nine zero bytes
//   short-frame       download frame K is cut after 6 bytes and the stream stops
//   wrong-first-byte  download frame K starts with "#" (the stream goes on)
//   stall             the stream pauses --stall-ms (1500) before frame K, then goes on
//   vanish            the device disappears (terminal closed, link removed) before frame K
//   top-bit           second generation: the top bit of byte 4 is set on every reading
//   extra-reading     second generation: one more reading than announced, no end marker
//   under-count       the record count announces two readings fewer than the memory holds
//                     (never below 0); the download still sends every reading (and, second
//                     generation, then the end marker)
//
// --greet-delay-ms holds the box's answer to the probe that long (a slow box or adapter).
//
// --pace sends every byte at the pace of the real line, 19200 baud 8N1 (10 bits a byte).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

const QDate kEpoch(2000, 1, 1);
constexpr long kByteNs = 520833;   // 10 bits at 19200 baud

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

struct Reading {
    QByteArray card;   // 5 bytes
    quint32 seconds = 0;
};

struct Sim {
    int master = -1, slaveKeep = -1;
    QString ptyPath, linkPath, statePath;
    int generation = 2;
    int readerId = 1234;
    QDate production{2012, 5, 29};
    int battery = 5, shocks = 0, duration = 10, slotCount = 24;
    QVector<int> bells;                 // minutes of the day, 0xFFFF off
    QVector<Reading> memory;
    bool clockSet = false;
    quint32 clockSeconds = 0;
    QSet<QString> faults;
    int faultFrame = 2;
    int stallMs = 1500;
    int greetDelayMs = 0;
    bool pace = false;
    QJsonArray frames;
    int downloads = 0;
    timespec lineFree{};                // when the line is free again (pacing)
    bool vanished = false;

    bool fault(const char* name) const { return faults.contains(QLatin1String(name)); }

    static quint32 toSeconds(const QDateTime& dt)
    {
        const QTime t = dt.time();
        return quint32(kEpoch.daysTo(dt.date()) * 86400 + t.hour() * 3600 + t.minute() * 60 + t.second());
    }
    static QString fromSeconds(quint32 s)
    {
        const QDateTime dt(kEpoch.addDays(s / 86400), QTime(int(s % 86400 / 3600), int(s % 3600 / 60), int(s % 60)));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    void writeState()
    {
        if (statePath.isEmpty())
            return;
        QJsonObject o;
        o[QStringLiteral("pty")] = ptyPath;
        o[QStringLiteral("generation")] = generation;
        o[QStringLiteral("memory")] = int(memory.size());
        o[QStringLiteral("clockSet")] = clockSet;
        o[QStringLiteral("clock")] = clockSet ? fromSeconds(clockSeconds) : QString();
        o[QStringLiteral("clockSeconds")] = double(clockSeconds);
        QJsonArray b;
        for (int m : bells)
            b.append(m == 0xFFFF ? QStringLiteral("off")
                                 : QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0')));
        o[QStringLiteral("bells")] = b;
        o[QStringLiteral("duration")] = duration;
        o[QStringLiteral("downloads")] = downloads;
        o[QStringLiteral("frames")] = frames;
        // Replaced whole by a rename, so a reader never sees half a file; no sync to disk,
        // which would cost more than the exchange itself.
        const QString tmp = statePath + QStringLiteral(".tmp");
        QFile f(tmp);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
            f.close();
            ::rename(tmp.toLocal8Bit().constData(), statePath.toLocal8Bit().constData());
        }
    }

    static void addNs(timespec& t, long ns)
    {
        t.tv_nsec += ns;
        while (t.tv_nsec >= 1000000000L) {
            t.tv_nsec -= 1000000000L;
            ++t.tv_sec;
        }
    }
    static bool before(const timespec& a, const timespec& b)
    {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }

    // Writes bytes to the terminal; false when the other side stopped taking them.
    bool writeRaw(const char* data, size_t n)
    {
        size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(master, data + done, n - done);
            if (w > 0) {
                done += size_t(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno != EAGAIN)
                return false;
            pollfd p{master, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;   // nobody reads: give the rest up
        }
        return true;
    }

    bool send(const QByteArray& bytes)
    {
        if (!pace)
            return writeRaw(bytes.constData(), size_t(bytes.size()));
        // Each byte leaves when the line has carried the one before it: a stream keeps the
        // schedule of the line even when one wake-up comes late.
        for (char c : bytes) {
            addNs(lineFree, kByteNs);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &lineFree, nullptr) == EINTR) {
            }
            if (!writeRaw(&c, 1))
                return false;
        }
        return true;
    }

    QByteArray answer(uint8_t first = '@')
    {
        QByteArray a(10, 0);
        a[0] = char(fault("wrong-answer-byte") ? '#' : first);
        return a;
    }
    QByteArray ack()
    {
        QByteArray a = answer();
        for (int i = 1; i < 10; ++i)
            a[i] = char(fault("no-ack") ? 0x00 : 0xAA);
        return a;
    }
    static void putLe16(QByteArray& a, int i, int v)
    {
        a[i] = char(v & 0xFF);
        a[i + 1] = char((v >> 8) & 0xFF);
    }

    QByteArray readingFrame(const Reading& r) const
    {
        QByteArray f(10, 0);
        f[0] = '@';
        quint32 s = r.seconds;
        if (generation == 2 && fault("top-bit"))
            s |= 0x80000000u;
        for (int i = 0; i < 4; ++i)
            f[1 + i] = char((s >> (8 * i)) & 0xFF);
        f.replace(5, 5, r.card);
        return f;
    }

    void vanish()
    {
        vanished = true;
        if (!linkPath.isEmpty())
            ::unlink(linkPath.toLocal8Bit().constData());
        writeState();
        ::close(master);
        ::close(slaveKeep);
        master = slaveKeep = -1;
    }

    void stream()
    {
        ++downloads;
        writeState();
        const int n = int(memory.size());
        const bool extra = generation == 2 && fault("extra-reading");
        const int total = generation == 2 ? n + 1 : n;   // second generation: the end marker
        for (int k = 1; k <= total; ++k) {
            QByteArray f;
            if (k <= n)
                f = readingFrame(memory[k - 1]);
            else if (extra)
                f = readingFrame(Reading{QByteArray::fromHex("0102030405"), memory.isEmpty() ? 0 : memory.last().seconds});
            else {
                f = QByteArray(10, char(0xAA));
                f[0] = '@';
            }
            if (k == faultFrame) {
                if (fault("vanish")) {
                    // Unplugged a moment after the last frame, which has reached the other side
                    // by then (a hang-up throws away what is still in the terminal's queue).
                    ::usleep(300 * 1000);
                    vanish();
                    return;
                }
                if (fault("stall")) {
                    ::usleep(useconds_t(stallMs) * 1000);
                    lineIdle();
                }
                if (fault("wrong-first-byte"))
                    f[0] = '#';
                if (fault("short-frame")) {
                    send(f.left(6));
                    return;
                }
            }
            if (!send(f))
                return;
        }
    }

    // An answer starts on an idle line no earlier than now.
    void lineIdle()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (before(lineFree, now))
            lineFree = now;
    }

    void handle(const QByteArray& frame)
    {
        lineIdle();
        frames.append(QString::fromLatin1(frame.toHex(' ').toUpper()));
        const uint8_t cmd = uint8_t(frame[1]);
        const auto p = [&](int i) { return int(uint8_t(frame[i])); };
        if (fault("no-box")) {
            writeState();
            return;
        }
        if (cmd == 0x00) {
            if (p(2) != 1 || p(3) != 2 || p(4) != 3 || p(5) != 4) {
                writeState();
                return;
            }
            QByteArray g("@Velmarond");
            if (fault("greeting-extra"))
                g.append("OK");
            if (fault("greeting-partial"))
                g = g.left(5);
            writeState();
            if (greetDelayMs > 0)
                ::usleep(useconds_t(greetDelayMs) * 1000);
            send(g);
            return;
        }
        if (fault("no-reader")) {
            writeState();
            return;
        }
        QByteArray a;
        switch (cmd) {
        case 0xA1: {
            a = answer();
            const QByteArray v = generation == 2 ? "VER2.0   " : "VER1.0   ";
            a.replace(1, 9, v);
            break;
        }
        case 0xA2: {
            a = answer();
            const qsizetype held = fault("under-count") ? qMax<qsizetype>(memory.size() - 2, 0) : memory.size();
            putLe16(a, 8, int(qMin<qsizetype>(held, 0xFFFF)));
            break;
        }
        case 0xA4:
            clockSet = true;
            clockSeconds = quint32(p(2) << 24 | p(3) << 16 | p(4) << 8 | p(5));
            a = ack();
            break;
        case 0xA7:
            memory.clear();
            a = answer();
            for (int i = 1; i < 10; ++i)
                a[i] = char(0xAA);
            break;
        case 0xA9:
        case 0xCA:
            if ((cmd == 0xA9) == (generation == 1))
                stream();
            else
                writeState();
            return;
        case 0xAB:
            a = answer();
            a[9] = char(duration);
            break;
        case 0xAC:
            if (!fault("no-ack"))
                duration = p(2);
            a = ack();
            break;
        case 0xAD: {
            const int n = p(2);
            if (n < 1 || n > slotCount) {
                a = answer();
                for (int i = 1; i < 10; ++i)
                    a[i] = char(0xFF);
            } else {
                a = answer();
                putLe16(a, 8, bells[n - 1]);
            }
            break;
        }
        case 0xAE: {
            const int n = p(2);
            if (n < 1 || n > slotCount) {
                a = answer();
                for (int i = 1; i < 10; ++i)
                    a[i] = char(0xFF);
            } else {
                if (!fault("no-ack"))
                    bells[n - 1] = p(3) << 8 | p(4);
                a = ack();
            }
            break;
        }
        case 0xBA:
            a = answer();
            putLe16(a, 2, shocks);
            a[5] = char(battery);
            putLe16(a, 6, readerId);
            putLe16(a, 8, int(kEpoch.daysTo(production)));
            break;
        default:
            writeState();
            return;   // unknown command: no answer
        }
        writeState();
        send(a);
    }

    void run()
    {
        QByteArray buf;
        qint64 partialSince = 0;
        QElapsedTimerLike clock;
        while (!g_stop && !vanished) {
            pollfd pf{master, POLLIN, 0};
            const int r = ::poll(&pf, 1, 200);
            if (r < 0 && errno == EINTR)
                continue;
            if (r > 0 && (pf.revents & POLLIN)) {
                char tmp[512];
                const ssize_t n = ::read(master, tmp, sizeof tmp);
                if (n > 0) {
                    if (buf.isEmpty())
                        partialSince = clock.ms();
                    buf.append(tmp, n);
                }
            }
            // Resynchronise on the frame start byte; a frame left half-sent is dropped.
            for (;;) {
                const qsizetype start = buf.indexOf('%');
                if (start < 0) {
                    buf.clear();
                    break;
                }
                buf.remove(0, start);
                if (buf.size() < 6)
                    break;
                const QByteArray frame = buf.left(6);
                buf.remove(0, 6);
                partialSince = clock.ms();
                handle(frame);
                if (vanished)
                    return;
            }
            if (!buf.isEmpty() && clock.ms() - partialSince > 500)
                buf.clear();
        }
    }

    struct QElapsedTimerLike {
        qint64 ms() const
        {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        }
    };
};

bool loadReadings(const QString& path, QVector<Reading>& out, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString s = line;
        s.replace(QLatin1Char(','), QLatin1Char(' '));
        const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() < 3 || parts[0].size() != 10) {
            error = QStringLiteral("%1:%2: expected CARD DATE TIME").arg(path).arg(lineNo);
            return false;
        }
        QString date = parts[1];
        date.replace(QLatin1Char('/'), QLatin1Char('-'));
        const QDateTime dt = QDateTime::fromString(date + QLatin1Char(' ') + parts[2], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        bool hexOk = false;
        parts[0].toULongLong(&hexOk, 16);
        if (!dt.isValid() || !hexOk) {
            error = QStringLiteral("%1:%2: bad card or date").arg(path).arg(lineNo);
            return false;
        }
        out.append(Reading{QByteArray::fromHex(parts[0].toLatin1()), Sim::toSeconds(dt)});
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral("Plays the communication box and a reader on a pseudo-terminal."));
    cl.addHelpOption();
    const QCommandLineOption link({QStringLiteral("link"), QStringLiteral("pty-link")}, QStringLiteral("Symbolic link to the device path."), QStringLiteral("path"));
    const QCommandLineOption state({QStringLiteral("state")}, QStringLiteral("JSON state file."), QStringLiteral("path"));
    const QCommandLineOption readings({QStringLiteral("readings")}, QStringLiteral("Readings file."), QStringLiteral("path"));
    const QCommandLineOption generate({QStringLiteral("generate")}, QStringLiteral("Make N readings."), QStringLiteral("N"));
    const QCommandLineOption generation({QStringLiteral("generation")}, QStringLiteral("Reader generation, 1 or 2."), QStringLiteral("1|2"), QStringLiteral("2"));
    const QCommandLineOption id({QStringLiteral("id")}, QStringLiteral("Reader id."), QStringLiteral("n"), QStringLiteral("1234"));
    const QCommandLineOption production({QStringLiteral("production")}, QStringLiteral("Production date."), QStringLiteral("yyyy-mm-dd"), QStringLiteral("2012-05-29"));
    const QCommandLineOption battery({QStringLiteral("battery")}, QStringLiteral("Battery level 0-5."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption shocks({QStringLiteral("shocks")}, QStringLiteral("Shock counter."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption duration({QStringLiteral("duration")}, QStringLiteral("Bell duration in seconds."), QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption bell({QStringLiteral("bell")}, QStringLiteral("Bell slot: N=HH:MM or N=off."), QStringLiteral("N=HH:MM"));
    const QCommandLineOption slotCount({QStringLiteral("slots")}, QStringLiteral("Bell slotCount the reader has."), QStringLiteral("n"), QStringLiteral("24"));
    const QCommandLineOption fault({QStringLiteral("fault")}, QStringLiteral("Misbehave (see the source's header)."), QStringLiteral("name"));
    const QCommandLineOption faultFrame({QStringLiteral("fault-frame")}, QStringLiteral("Download frame a fault hits (1-based)."), QStringLiteral("K"), QStringLiteral("2"));
    const QCommandLineOption stallMs({QStringLiteral("stall-ms")}, QStringLiteral("Length of a stall."), QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption pace({QStringLiteral("pace")}, QStringLiteral("Pace output at 19200 baud 8N1."));
    const QCommandLineOption greetDelay({QStringLiteral("greet-delay-ms")}, QStringLiteral("Delay of the probe answer."), QStringLiteral("ms"), QStringLiteral("0"));
    cl.addOptions({link, state, readings, generate, generation, id, production, battery, shocks, duration, bell, slotCount,
                   fault, faultFrame, stallMs, pace, greetDelay});
    cl.process(app);

    Sim sim;
    sim.linkPath = cl.value(link);
    sim.statePath = cl.value(state);
    sim.generation = cl.value(generation).toInt() == 1 ? 1 : 2;
    sim.readerId = cl.value(id).toInt();
    sim.production = QDate::fromString(cl.value(production), QStringLiteral("yyyy-MM-dd"));
    sim.battery = cl.value(battery).toInt();
    sim.shocks = cl.value(shocks).toInt();
    sim.duration = cl.value(duration).toInt();
    sim.slotCount = qMax(0, cl.value(slotCount).toInt());
    sim.bells = QVector<int>(qMax(sim.slotCount, 24), 0xFFFF);
    for (const QString& b : cl.values(bell)) {
        const int n = b.section(QLatin1Char('='), 0, 0).toInt();
        const QString t = b.section(QLatin1Char('='), 1);
        if (n >= 1 && n <= sim.bells.size())
            sim.bells[n - 1] = t == QLatin1String("off") ? 0xFFFF : t.left(2).toInt() * 60 + t.mid(3, 2).toInt();
    }
    for (const QString& f : cl.values(fault))
        sim.faults.insert(f);
    sim.faultFrame = cl.value(faultFrame).toInt();
    sim.stallMs = cl.value(stallMs).toInt();
    sim.pace = cl.isSet(pace);
    sim.greetDelayMs = cl.value(greetDelay).toInt();
    if (!sim.production.isValid()) {
        std::fprintf(stderr, "velmarond-sim: bad --production\n");
        return 2;
    }
    if (cl.isSet(readings)) {
        QString error;
        if (!loadReadings(cl.value(readings), sim.memory, error)) {
            std::fprintf(stderr, "velmarond-sim: %s\n", qPrintable(error));
            return 2;
        }
    }
    if (cl.isSet(generate)) {
        const int n = cl.value(generate).toInt();
        const quint32 start = Sim::toSeconds(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
        for (int i = 0; i < n; ++i) {
            QByteArray card = QByteArray::fromHex("0A1B2C3D00");
            card[4] = char(i % 40);
            sim.memory.append(Reading{card, start + quint32(i) * 37});
        }
    }

    // The terminal pair. The simulator keeps the device side open too, so the line stays up
    // while the application closes and reopens the port.
    sim.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (sim.master < 0 || grantpt(sim.master) != 0 || unlockpt(sim.master) != 0) {
        std::perror("velmarond-sim: posix_openpt");
        return 1;
    }
    sim.ptyPath = QString::fromLocal8Bit(ptsname(sim.master));
    sim.slaveKeep = ::open(ptsname(sim.master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    if (sim.slaveKeep < 0 || tcgetattr(sim.slaveKeep, &tio) != 0) {
        std::perror("velmarond-sim: terminal");
        return 1;
    }
    cfmakeraw(&tio);
    tcsetattr(sim.slaveKeep, TCSANOW, &tio);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_PDEATHSIG, SIGTERM);   // a test that dies takes its simulator along

    sim.writeState();
    if (!sim.linkPath.isEmpty()) {
        const QByteArray l = sim.linkPath.toLocal8Bit();
        ::unlink(l.constData());
        if (::symlink(ptsname(sim.master), l.constData()) != 0) {
            std::perror("velmarond-sim: symlink");
            return 1;
        }
    }
    std::printf("pty %s\n", qPrintable(sim.ptyPath));
    std::fflush(stdout);

    sim.run();
    if (!sim.vanished && !sim.linkPath.isEmpty())
        ::unlink(sim.linkPath.toLocal8Bit().constData());
    return 0;
}
