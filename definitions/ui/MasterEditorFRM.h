#pragma once
#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>

struct AppContext;
class Dataset;
class DatasetBinder;
class DatasetGrid;
class DatasetNavigator;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The family of master data editors (patrol staff, checkpoints, event cards, terminal): a top
// panel of edit boxes bound to the current row, a navigator, and a read-only grid of all rows
// sharing that row. Each member is this window with its own design.
class MasterEditorFRM : public QDialog {
    Q_OBJECT
public:
    struct Field {
        QString field{};       // column
        QString objectName{};  // cxDBTextEdit2, ...
        int labelOffset;
        QString label{};       // designed label
        enum Kind { Text, CardNumber, Number } kind = Text;
    };
    struct Column {
        QString field{};
        int offset;
        QString title{};
    };
    struct Design {
        QString windowName{};      // DevriyeFRM: the language section and the object name
        QString caption{};
        QString panelObject{};     // AdvToolPanel_Devriye
        QString panelCaption{};
        QString datasetName{};     // DevriyeQ
        QString helpPage{};        // under Help_Turkish/; empty: no help
        QList<Field> fields{};
        QList<Column> columns{};
        int hintOffset = 0;      // first of the five hints insert, delete, edit, store, cancel
        int pickerOffset = 0;    // caption of "Tanımsız Kartlar"; 0: no card picker
        int questionOffset = 0;  // card picker question text; caption at the next offset
        QString checkField{};      // a yes/no check box on this column, "E"/"H"
        QString checkObject{};
        int checkOffset = 0;
        QString checkCaption{};
        bool mapButton = false;  // "Harita Üzerindeki Yeri"
        int checkTextsOffset = 0;  // the grid's texts for "E" and "H" of checkField (two offsets); 0: as stored
    };

    ~MasterEditorFRM() override;

    // The text-loading step (the hidden Yukle button): the window's section becomes current.
    void Yukle();
    // "Tanımsız Kartlar": choose a card from the undefined-card list for the current row.
    void TanimsizClick();
    // "Harita Üzerindeki Yeri".
    void HaritaClick();
    void HelpClick();

    Dataset& dataset() { return *ds_; }
    DatasetGrid* grid() const { return grid_; }
    DatasetNavigator* navigator() const { return navigator_; }
    QLineEdit* edit(const QString& field) const { return edits_.value(field.toLower()); }
    QCheckBox* checkBox() const { return check_; }
    QPushButton* tanimsizButton() const { return tanimsizButton_; }
    // The fetch the undefined-card list's "Tanımsız Kartları Çek" runs (the main window's);
    // empty: the list says it is not available here.
    void setUndefinedCardFetch(std::function<void()> fetch) { undefinedCardFetch_ = std::move(fetch); }
    QGroupBox* panel() const { return panel_; }

protected:
    MasterEditorFRM(AppContext& ctx, Design design, QWidget* parent);
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
    AppContext& ctx_;
    Design design_;

private:
    void build();
    Dataset* ds_;
    DatasetBinder* binder_ = nullptr;
    DatasetGrid* grid_ = nullptr;
    DatasetNavigator* navigator_ = nullptr;
    QGroupBox* panel_ = nullptr;
    QHash<QString, QLineEdit*> edits_;
    QHash<int, QLabel*> labels_;
    QCheckBox* check_ = nullptr;
    QPushButton* tanimsizButton_ = nullptr;
    QPushButton* mapButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    std::function<void()> undefinedCardFetch_;
};

// Patrol staff: "Devriye Tanımları" on DevriyeQ.
class DevriyeFRM : public MasterEditorFRM {
    Q_OBJECT
public:
    explicit DevriyeFRM(AppContext& ctx, QWidget* parent = nullptr);
};

// Checkpoints: "Nokta Tanımları" on NoktaQ, with "İlk Nokta" and the map position button.
class NoktaFRM : public MasterEditorFRM {
    Q_OBJECT
public:
    explicit NoktaFRM(AppContext& ctx, QWidget* parent = nullptr);
};

// Event cards: "Olay Tanımları" on OlayQ.
class OlayFRM : public MasterEditorFRM {
    Q_OBJECT
public:
    explicit OlayFRM(AppContext& ctx, QWidget* parent = nullptr);
};

// The terminal: "Terminal Tanımları" on TerminalQ. In delete-policy mode (the administrator's
// "Silme Durumu") it shows "Kayıt Silerken Bana Sor" and hides the grid.
class TerminalFRM : public MasterEditorFRM {
    Q_OBJECT
public:
    enum class Mode { Definitions, DeletePolicy };
    explicit TerminalFRM(AppContext& ctx, QWidget* parent = nullptr, Mode mode = Mode::Definitions);
    bool deletePolicyMode() const { return deleteMode_; }

private:
    bool deleteMode_ = false;
};
