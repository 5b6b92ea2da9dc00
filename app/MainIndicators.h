#pragma once
#include <QDate>
#include <QString>
#include <functional>

// What the main window shows about the device link: the box and pen indicators, the battery,
// shock and memory groups. Each device command ends in one of the transitions below; the
// main window draws the state after each of them, so the operator sees the poll advance.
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

    // Probe (BaglanClick).
    void probeStarted();                // Image2, Image3, Shape2 and Label_InfoKutu hidden
    void probePortFailed();             // a port that did not open or did not greet: Image2
    void probeFound();                  // the box answered: Image3
    void probeNotFound();               // no port answered: Image2, Shape2, Label_InfoKutu, Timer2
    // Identity (UretimIDClick).
    void identityStarted();             // pen pictures and label hidden, Timer2 stopped
    void identityNoAnswer();            // Image5, Shape1, Label_InfoKalem, Timer2
    void identityFound();               // Image4; a wrong first byte leaves everything hidden
    // Memory gauge (KayitClick): shown only for readers produced after 2009-03-17.
    void memoryGauge(const QDate& productionDate, int recordCount);
    // Battery (Pil_DurumClick). `text(offset)` reads the main window's section; the gauge
    // text is kept while `keepText` (the undefined-card fetch) is set.
    void battery(bool goodAnswer, int level, const std::function<QString(int)>& text, bool keepText);
    // Shock counter (Darbe_DurumClick).
    void shock(bool goodAnswer, int counter);
    // Clear memory (SilClick) with a good answer.
    void memoryCleared() { memoryPosition = 0.0; }

    bool boxFound() const { return box == Picture::Found; }
    bool readerFound() const { return pen == Picture::Found; }
    bool boxMissing() const { return box == Picture::NotFound; }
    bool readerMissing() const { return pen == Picture::NotFound; }
};
