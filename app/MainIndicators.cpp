#include "app/MainIndicators.h"

void MainIndicators::probeStarted()
{
    box = Picture::None;
    boxBlink = false;
    boxInfo = false;
}

void MainIndicators::probePortFailed() { box = Picture::NotFound; }

void MainIndicators::probeFound() { box = Picture::Found; }

void MainIndicators::probeNotFound()
{
    box = Picture::NotFound;
    boxBlink = true;
    boxInfo = true;
    timer2 = true;
}

void MainIndicators::identityStarted()
{
    pen = Picture::None;
    penBlink = false;
    penInfo = false;
    timer2 = false;
}

void MainIndicators::identityNoAnswer()
{
    pen = Picture::NotFound;
    penBlink = true;
    penInfo = true;
    timer2 = true;
}

void MainIndicators::identityFound() { pen = Picture::Found; }

void MainIndicators::memoryGauge(const QDate& productionDate, int recordCount)
{
    // Readers produced up to 2009-03-17 have no memory report worth showing; the zero date
    // (no reader seen yet) counts as such a reader.
    if (!productionDate.isValid() || productionDate <= QDate(2009, 3, 17)) {
        memoryShown = false;
        return;
    }
    memoryShown = true;
    memoryPosition = recordCount == 0 ? 0.0 : double(recordCount) / 7200.0 * 100.0;
}

void MainIndicators::battery(bool goodAnswer, int level, const std::function<QString(int)>& text, bool keepText)
{
    if (!goodAnswer) {
        batteryShown = false;
        return;
    }
    batteryShown = true;
    static const int kPositions[6] = {0, 20, 50, 65, 85, 100};
    if (level < 0 || level > 5)
        return;                          // an unknown level changes nothing but the group
    batteryPosition = kPositions[level];
    lowBattery = level <= 1;
    if (!keepText)
        batteryText = text(125 + level);
}

void MainIndicators::shock(bool goodAnswer, int counter)
{
    if (!goodAnswer) {
        shockShown = false;
        return;
    }
    shockCount = QString::number(counter);
    if (counter > 0)
        shockShown = true;
}
