#include "base/PendingReadings.h"

#include "base/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

QString PendingReadings::path(const AppContext& ctx) { return ctx.path(kPendingFile); }

int PendingReadings::lineCount(const QString& path)
{
    QFile f(path);
    // Before the first download there is no pending file: nothing is pending. Anything else
    // in its way (a folder, a file that cannot be read) is an error.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return 0;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString()).toStdString());
    int lines = 0;
    char last = '\n';
    char buf[65536];
    qint64 n;
    while ((n = f.read(buf, sizeof buf)) > 0) {
        for (qint64 i = 0; i < n; ++i) {
            const char c = buf[i];
            // "\r\n", "\n" and a lone "\r" each end one line.
            if (c == '\n') {
                if (last != '\r')
                    ++lines;
            } else if (c == '\r') {
                ++lines;
            }
            last = c;
        }
    }
    if (last != '\n' && last != '\r')
        ++lines;    // a last line without its line break
    return lines;
}
