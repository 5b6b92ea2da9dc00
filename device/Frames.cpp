/*
 * Builds and parses the byte frames exchanged with the reader. Command frames are six bytes: a
 * leading 0x25 and big-endian parameters. Answer and reading frames are ten bytes whose numbers
 * are read little-endian. Clock values pass through CalendarTime to convert between QDateTime and
 * the reader's seconds or days. Readings become backup-file lines with a zero-padded timestamp.
 */
#include "device/Frames.h"

#include "base/CalendarTime.h"

// Every command begins with 0x25; parameters a caller leaves out stay zero, so probe() and
// readBellSlot() fill only what they need.
CommandFrame CommandFrame::make(uint8_t command, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5)
{
    CommandFrame f;
    f.bytes = {0x25, command, p2, p3, p4, p5};
    return f;
}

CommandFrame CommandFrame::setClock(quint32 s)
{
    // Big-endian: s = 0x01020304 gives the frame 25 A4 01 02 03 04.
    return make(Command::SetClock, uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s));
}

CommandFrame CommandFrame::setClock(const QDateTime& moment)
{
    // Whole seconds from the epoch; only the low 32 bits travel.
    return setClock(CalendarTime::toReaderSeconds(moment));
}

CommandFrame CommandFrame::setBellSlot(int slot, int minutes)
{
    // A negative minute count becomes the off marker FF FF in bytes 3-4; otherwise 450 minutes
    // (07:30) goes out as 01 C2.
    if (minutes < 0)
        return make(Command::SetBellSlot, uint8_t(slot), 0xFF, 0xFF, 0);
    return make(Command::SetBellSlot, uint8_t(slot), uint8_t(minutes >> 8), uint8_t(minutes), 0);
}

CommandFrame CommandFrame::fromBytes(const QByteArray& b)
{
    CommandFrame f;
    // Short input is zero-filled and bytes past the sixth are ignored, so fromBytes(toBytes())
    // gives back the same frame.
    for (int i = 0; i < 6; ++i)
        f.bytes[i] = i < b.size() ? uint8_t(b[i]) : 0;
    return f;
}

bool AnswerFrame::dataAll(uint8_t value) const
{
    // A short answer never counts as all-equal, which keeps at() inside the buffer; a longer one
    // is checked only on bytes 1-9.
    if (bytes.size() < kAnswerSize)
        return false;
    for (int i = 1; i < kAnswerSize; ++i)
        if (at(i) != value)
            return false;
    return true;
}

QString AnswerFrame::versionText() const
{
    // Takes bytes 1-9 (fewer if the answer is short) and trims every byte at or below 32 from both
    // ends; such bytes inside the text are kept.
    QByteArray raw = bytes.mid(1, 9);
    int a = 0, b = int(raw.size());
    while (a < b && uint8_t(raw[a]) <= 32)
        ++a;
    while (b > a && uint8_t(raw[b - 1]) <= 32)
        --b;
    return QString::fromLatin1(raw.mid(a, b - a));
}

// Bytes 8-9, little-endian, are a day count handed to CalendarTime.
QDate AnswerFrame::productionDate() const { return CalendarTime::fromReaderDays(u16(8)); }

AnswerFrame AnswerFrame::acknowledgement()
{
    // Same bytes the box sends as its acknowledgement, so acknowledged() is true for this frame.
    QByteArray b(kAnswerSize, char(0xAA));
    b[0] = '@';
    return AnswerFrame(b);
}

bool RawReading::isEndMarker() const
{
    // valid() comes first because dataAll does not look at the '@' in byte 0.
    return valid() && AnswerFrame(bytes).dataAll(0xAA);
}

quint32 RawReading::seconds(bool secondGeneration) const
{
    const auto b = [this](int i) { return quint32(uint8_t(bytes.at(i))); };
    // Little-endian: bytes 01 02 03 04 in positions 1-4 give 0x04030201.
    quint32 s = b(1) | (b(2) << 8) | (b(3) << 16) | (b(4) << 24);
    if (secondGeneration)
        s &= 0x7FFFFFFFu;
    return s;
}

QDateTime RawReading::moment(bool secondGeneration) const
{
    return CalendarTime::fromReaderSeconds(seconds(secondGeneration));
}

QString RawReading::card() const
{
    // Bytes 00 12 AB 34 CD in positions 5-9 read as the card 0012AB34CD.
    return QString::fromLatin1(bytes.mid(5, 5).toHex().toUpper());
}

RawReading RawReading::make(const QString& card, quint32 s)
{
    QByteArray b(kAnswerSize, 0);
    b[0] = '@';
    b[1] = char(s & 0xFF);
    b[2] = char((s >> 8) & 0xFF);
    b[3] = char((s >> 16) & 0xFF);
    b[4] = char((s >> 24) & 0xFF);
    // The card's hex digits become bytes, padded on the left with zero bytes to five and cut to
    // the last five: "1234" becomes 00 00 00 12 34, and a longer number keeps its low bytes.
    const QByteArray c = QByteArray::fromHex(card.toLatin1()).rightJustified(5, 0).right(5);
    b.replace(5, 5, c);
    return RawReading(b);
}

QString backupLine(const QString& terminal, const QString& card, const QDateTime& m)
{
    const QDate d = m.date();
    const QTime t = m.time();
    QString line;
    line.reserve(terminal.size() + 32);
    line += terminal;
    line += QLatin1Char(',');
    line += card;
    line += QLatin1String(",1 ");
    // Each field is zero-padded to its width, so hour 9, minute 5, second 3 come out as 09:05:03.
    line += QStringLiteral("%1/%2/%3 %4:%5:%6")
                .arg(d.year(), 4, 10, QLatin1Char('0'))
                .arg(d.month(), 2, 10, QLatin1Char('0'))
                .arg(d.day(), 2, 10, QLatin1Char('0'))
                .arg(t.hour(), 2, 10, QLatin1Char('0'))
                .arg(t.minute(), 2, 10, QLatin1Char('0'))
                .arg(t.second(), 2, 10, QLatin1Char('0'));
    return line;
}

// Same form as the serial debug log: spaced, upper-case hex.
QString hexBytes(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }
