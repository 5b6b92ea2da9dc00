#pragma once
#include "device/DeviceCommands.h"

#include <QString>

// What the main window shows about the device link: the box and pen indicators, the battery,
// shock and memory groups. Each device command's result moves this state; the main window
// draws it after each command, so the operator sees the poll advance.
struct MainIndicators {
    enum class Picture { None, Found, NotFound };

    // Box indicator: Image3 (found) / Image2 (not found), blinking Shape2, Label_InfoKutu.
    Picture box = Picture::None;
    bool boxBlink = false;
    bool boxInfo = false;
    // Pen indicator: Image4 (found) / Image5 (not found), blinking Shape1, Label_InfoKalem.
    Picture pen = Picture::None;
    bool penBlink = false;
    bool penInfo = false;
    bool timer2 = true;                 // the blink timer of Shape1 and Shape2 runs from start

    // Battery group Pil: gauge AdvProgressBar1 with its text, low-battery warning on Timer3.
    bool batteryShown = false;
    int batteryPosition = 0;
    QString batteryText;
    bool lowBattery = false;            // Shape5, Label_Infopil1/2 shown and Timer3 running

    // Shock group Darbe with Edit_Darbe.
    bool shockShown = false;
    QString shockCount = QStringLiteral("0");

    // Memory group Hafiza with the vertical gauge cxProgressBar1 (0 to 100, a real number).
    bool memoryShown = false;
    double memoryPosition = 0.0;

    // Probe (BaglanClick): found shows Image3; otherwise Image2, Shape2 and Label_InfoKutu,
    // and Timer2 runs.
    void probed(const ProbeResult& r);
    // Identity (UretimIDClick): no answer shows Image5, Shape1 and Label_InfoKalem with Timer2;
    // a wrong first byte leaves every pen picture hidden; a good answer shows Image4.
    void identityRead(const IdentityResult& r);
    // Memory gauge (KayitClick).
    void memoryGaugeSet(const MemoryGauge& g);
    // Battery (Pil_DurumClick). The gauge text is kept while `keepText` (the undefined-card
    // fetch) is set.
    void batteryRead(const BatteryResult& r, bool keepText);
    // Shock counter (Darbe_DurumClick).
    void shocksRead(const ShockResult& r);
    // Clear memory (SilClick) with a good answer.
    void memoryCleared() { memoryPosition = 0.0; }
};
