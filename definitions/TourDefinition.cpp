/*
 * Loads tours as stored and drives the editing in the tour window. TourDefinition::load reads one
 * tour by name, with its start times and positions, through forward-only queries, and names lists
 * every tour name. TourEditor works on four datasets of the DataModule. open fills the tour and
 * checkpoint lists, and reloadDetails reopens the start times and positions for the current tour
 * and records its key; the other methods change those rows. deleteTour, cancelTour and closeAll
 * remove a tour's start times and positions together with a deleted tour, or with a new tour that
 * is given up.
 */
#include "definitions/TourDefinition.h"

#include <QSqlError>

#include "base/AppContext.h"
#include "base/UserInterface.h"
#include "base/CalendarTime.h"
#include "store/DataModule.h"
#include "store/DirectQuery.h"

#include <stdexcept>

// The tour's rows are read with the store's forward-only reader, every value bound. Each
// statement is read to its end before the next one starts on the connection.
TourDefinition TourDefinition::load(DataModule& data, const QString& name)
{
    // A default TourDefinition, with kayitno 0, is the answer for an unknown name.
    TourDefinition t;
    {
        DirectQuery q(data.db(),
                      QStringLiteral("select Kayitno, Adi, BaslaTol, BitTol, EnFazla, Sirali from turtanim where Adi=?"),
                      {name});
        if (!q.next())
            return t;
        t.kayitno = q.value(0).toLongLong();
        t.adi = q.text(1);
        t.baslaTol = q.number(2);
        t.bitTol = q.number(3);
        t.enFazla = q.text(4);
        t.sirali = q.text(5);
        // Any further rows with the same name are read and dropped so this statement is finished;
        // only the first row's values are kept.
        while (q.next()) {
        }
    }
    // A non-positive number has no detail rows to look up, so the start times and positions stay
    // empty.
    if (t.kayitno <= 0)
        return t;
    // The detail tables are keyed by Kod, bound as the tour number's text: 17 becomes "17".
    const QString kod = QString::number(t.kayitno);
    {
        DirectQuery p(data.db(), QStringLiteral("select Sirano, Nokta from turnoktalar where Kod=?"), {kod});
        while (p.next())
            t.positions.push_back({p.number(0), p.text(1)});
    }
    DirectQuery s(data.db(), QStringLiteral("select Saat, SaatNum from tursaat where Kod=?"), {kod});
    while (s.next()) {
        TourStart st;
        st.saat = s.text(0);
        // A null SaatNum is computed from the Saat text by CalendarTime::minutesOfDay; a stored
        // value is used as it is.
        st.saatNum = s.isNull(1) ? double(CalendarTime::minutesOfDay(st.saat)) : s.number(1);
        t.starts.push_back(st);
    }
    return t;
}

QStringList TourDefinition::names(DataModule& data)
{
    QStringList names;
    // Every row's name is taken, so a duplicate name appears as often as it is stored.
    DirectQuery q(data.db(), QStringLiteral("select Adi from turtanim"));
    while (q.next())
        names << q.text(0);
    return names;
}

TourEditor::TourEditor(AppContext& ctx) : ctx_(ctx) {}

// The four accessors hand out the DataModule's datasets; TourEditor holds no dataset of its own.
Dataset& TourEditor::tours() { return ctx_.data->TurTanimQ(); }
Dataset& TourEditor::startTimes() { return ctx_.data->TurSaatQ(); }
Dataset& TourEditor::positions() { return ctx_.data->TurNoktalarQ(); }
Dataset& TourEditor::checkpoints() { return ctx_.data->NoktaQ(); }

void TourEditor::open()
{
    tours().setSql(QStringLiteral("Select * from turtanim"));
    tours().open();
    checkpoints().setSql(QStringLiteral("Select * from nokta"));
    checkpoints().open();
    // Details are loaded for whichever tour is current once the tour list is open.
    reloadDetails();
}

QString TourEditor::tourNumber() const
{
    Dataset& t = ctx_.data->TurTanimQ();
    // Before the tour list has a Kayitno field there is no current tour, and the empty number
    // stands for that.
    if (!t.hasField(QStringLiteral("Kayitno")))
        return QString();
    return t.text(QStringLiteral("Kayitno"));
}

void TourEditor::reloadDetails()
{
    const QString key = tourNumber();
    // Start times in time order (the grid shows them sorted), positions in position order.
    startTimes().setSql(QStringLiteral("Select * from tursaat Where Kod=? Order by Saat"), {key});
    startTimes().open();
    positions().setSql(QStringLiteral("Select * from turnoktalar Where Kod=? Order by Sirano"), {key});
    positions().open();
    // loadedKey_ records which tour the shown details belong to; detailsStale compares it with
    // tourNumber().
    loadedKey_ = key;
}

void TourEditor::buildPositions(const QString& countText)
{
    const QString count = countText.trimmed();
    // An empty count does nothing. It is checked before the tour number, so nothing is thrown or
    // opened for it.
    if (count.isEmpty())
        return;
    const QString key = tourNumber();
    bool ok = false;
    const qlonglong number = key.toLongLong(&ok);
    // With no current tour, or a number that is not a non-negative integer, the method ends
    // quietly without touching the positions.
    if (!ok || number < 0)
        return;
    const int n = count.toInt(&ok);
    // Only a count that is not an integer throws; zero and negative counts go on to the loop and
    // the delete.
    if (!ok)
        throw std::invalid_argument(QStringLiteral("'%1' geçerli bir tamsayı değil.").arg(count).toStdString());

    Dataset& p = positions();
    // Positions are reopened from the table so the presence check below sees what is stored now.
    p.setSql(QStringLiteral("Select * from turnoktalar Where Kod=? Order by Sirano"), {key});
    p.open();
    const int col = p.fieldIndex(QStringLiteral("Sirano"));
    // Each missing number from 1 to n is appended with an empty checkpoint, and existing rows are
    // left alone. With stored Sirano values 1, 2 and 5 and n = 3, only 3 is added here and 5 is
    // deleted below.
    for (int i = 1; i <= n; ++i) {
        bool present = false;
        for (int r = 0; r < p.recordCount() && !present; ++r)
            present = p.valueAt(r, col).toDouble() == double(i);
        if (present)
            continue;
        p.append();
        p.setValue(QStringLiteral("Sirano"), i);
        p.setValue(QStringLiteral("Nokta"), QString());
        p.setValue(QStringLiteral("Kod"), key);
        // A refused post drops that one row, and the loop goes on with the next number.
        if (!p.post())
            p.cancel();
    }
    Dataset bos(QStringLiteral("BosQ"), &ctx_.data->db());   // this editor's own statement
    // Rows above n are removed in one statement; with n = 0 every position numbered above 0 goes.
    bos.setSql(QStringLiteral("Delete from turnoktalar Where Kod=? And Sirano > ?"), {key, n});
    bos.exec();
    // The refresh brings in the appended and deleted rows, and the cursor returns to the first
    // position.
    p.refresh();
    p.first();
}

void TourEditor::removeDetails(const QString& key)
{
    // Start times and positions are deleted by Kod only; any transaction around them comes from
    // the caller.
    Dataset bos(QStringLiteral("BosQ"), &ctx_.data->db());   // this editor's own statement
    bos.setSql(QStringLiteral("Delete from tursaat Where Kod=?"), {key});
    bos.exec();
    bos.setSql(QStringLiteral("Delete from turnoktalar Where Kod=?"), {key});
    bos.exec();
}

bool TourEditor::deleteTour()
{
    Dataset& t = tours();
    // A tour being edited, or an empty list, is not deleted; without a user interface to ask, no
    // tour is deleted either.
    if (t.isEditing() || t.recordCount() == 0)
        return false;
    if (!ctx_.ui
        || !ctx_.ui->question(QStringLiteral("Kayıtı Silmek İstediğinizden Eminmisiniz?"),
                              QStringLiteral("Kayıt Silinecek.!")))
        return false;
    // The key is taken before any change, since removing the tour row moves the current row.
    const QString key = tourNumber();
    // The tour and its rows go together or not at all.
    QSqlDatabase& db = ctx_.data->db();
    const bool tx = db.transaction();
    try {
        // The details go first and the tour row last, inside one transaction when one could be
        // started.
        removeDetails(key);
        t.remove();
        // On a cluster the commit itself may fail (another node changed the same rows first).
        if (tx && !db.commit())
            throw DbError(QStringLiteral("the tour was not deleted: %1").arg(db.lastError().text()).toStdString());
    } catch (...) {
        if (tx)
            db.rollback();
        // After a rollback the details are reopened, so the grids show the current tour's stored
        // rows again before the exception goes on.
        reloadDetails();
        throw;
    }
    // The current row has moved off the deleted tour, so the details are reloaded for the tour
    // that is now current.
    reloadDetails();
    return true;
}

void TourEditor::cancelTour()
{
    Dataset& t = tours();
    const bool inserting = t.state() == Dataset::State::Insert;
    // The number is taken before the cancel, because afterwards the current row is a stored tour
    // and tourNumber would give that tour's number.
    const QString key = inserting ? tourNumber() : QString();
    if (startTimes().isEditing())
        startTimes().cancel();
    t.cancel();
    if (inserting && !key.isEmpty()) {
        // Only rows no stored tour owns: the number was given to the new tour alone.
        Dataset bos(QStringLiteral("BosQ"), &ctx_.data->db());   // this editor's own statement
        // If a stored tour has this number, the details are its own and are kept; only details
        // under a number that no tour holds are removed.
        bos.setSql(QStringLiteral("Select Kayitno from turtanim Where Kayitno=?"), {key});
        bos.open();
        const bool owned = bos.recordCount() > 0;
        bos.close();
        if (!owned)
            removeDetails(key);
    }
}

bool TourEditor::assignCheckpoint()
{
    Dataset& p = positions();
    // With no current position nothing is assigned; the message says to enter the count and store
    // the tour first.
    if (p.recordCount() == 0 || p.recNo() < 0) {
        if (ctx_.ui)
            ctx_.ui->message(QStringLiteral("Bu turun nokta sırası yok. Önce \"Nokta Sayısı\" alanına nokta "
                                            "sayısını yazıp turu kaydedin."));
        return false;
    }
    Dataset& c = checkpoints();
    if (c.recordCount() == 0 || c.recNo() < 0) {
        if (ctx_.ui)
            ctx_.ui->message(QStringLiteral("Seçili bir nokta yok. Önce Nokta Tanımları'nda nokta tanımlayın."));
        return false;
    }
    const QString name = c.text(QStringLiteral("Adi"));
    p.edit();
    p.setValue(QStringLiteral("Nokta"), name);
    // When the store is refused, the list stays on this position and false is returned.
    if (!p.post())
        return false;
    // Moving to the next position after storing lets repeated clicks fill the positions in order.
    p.next();
    return true;
}

bool TourEditor::clearPosition()
{
    Dataset& p = positions();
    if (p.recordCount() == 0 || p.recNo() < 0) {
        if (ctx_.ui)
            ctx_.ui->message(QStringLiteral("Bu turun nokta sırası yok. Önce \"Nokta Sayısı\" alanına nokta "
                                            "sayısını yazıp turu kaydedin."));
        return false;
    }
    p.edit();
    p.setValue(QStringLiteral("Nokta"), QString());
    if (!p.post())
        return false;
    // Moving back after clearing lets repeated clicks empty the positions from the last toward the
    // first.
    p.prior();
    return true;
}

TourDefinition TourEditor::stored() const
{
    Dataset& t = ctx_.data->TurTanimQ();
    // With no Adi field or no rows, the result is an empty definition with kayitno 0.
    if (!t.hasField(QStringLiteral("Adi")) || t.recordCount() == 0)
        return TourDefinition();
    // The tour is loaded by name, so if two tours share a name, the first in table order is
    // returned.
    return TourDefinition::load(*ctx_.data, t.text(QStringLiteral("Adi")));
}

void TourEditor::closeAll()
{
    // The details are given up before the tour. A tour being edited goes through cancelTour, so a
    // new tour's stored details are removed as well.
    if (positions().isEditing())
        positions().cancel();
    if (startTimes().isEditing())
        startTimes().cancel();
    if (tours().isEditing())
        cancelTour();
}
