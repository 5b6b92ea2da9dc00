/*
 * Moves the main window's indicator state by one poll command's result per method; each method
 * touches only the fields of its own indicator group, plus the shared blink timer flag.
 */
#include "app/MainIndicators.h"

void MainIndicators::probed(const ProbeResult& r)
{
    // A found box also clears the blink and info flags that a previous miss set, but leaves timer2
    // as it was.
    boxBlink = boxInfo = false;
    if (r.found) {
        box = Picture::Found;
        return;
    }
    box = Picture::NotFound;
    boxBlink = boxInfo = true;
    timer2 = true;
}

void MainIndicators::identityRead(const IdentityResult& r)
{
    pen = Picture::None;
    penBlink = penInfo = false;
    // Unlike probed, this sets timer2 both ways, so after this call it runs only when the pen did
    // not answer.
    timer2 = false;
    switch (r.state) {
    case AnswerState::NoAnswer:
        pen = Picture::NotFound;
        penBlink = penInfo = true;
        timer2 = true;
        break;
    case AnswerState::WrongFirstByte:
        break;
    case AnswerState::Good:
        pen = Picture::Found;
        break;
    }
}

void MainIndicators::memoryGaugeSet(const MemoryGauge& g)
{
    memoryShown = g.visible;
    if (g.visible)
        memoryPosition = g.position;
}

void MainIndicators::batteryRead(const BatteryResult& r, bool keepText)
{
    batteryShown = r.good;
    if (!r.good || !r.known)
        return;                          // an unknown level changes nothing but the group
    batteryPosition = r.gaugePosition;
    lowBattery = r.lowWarning;
    if (!keepText)
        batteryText = r.gaugeText;
}

void MainIndicators::shocksRead(const ShockResult& r)
{
    if (!r.good) {
        shockShown = false;
        return;
    }
    shockCount = QString::number(r.count);
    if (r.showGroup)
        shockShown = true;
}
