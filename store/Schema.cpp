/*
 * Supplies the fixed database schema as lists built once, on first call, inside each function, so
 * every returned reference and pointer stays valid for the program's whole life. tables() holds
 * the main tables, each with its create statement and key columns. supportTables() holds the two
 * InnoDB tables. find() searches both lists by lower-cased name. laterIndexes() and zamanTables()
 * are hand-kept lists that must agree with the create statements. rowKeyTables() is derived from
 * tables() alone, so a new keyless table there joins it without further change.
 */
#include "store/Schema.h"

const QList<TableDef>& Schema::tables()
{
    // Each keyColumns list must name the same columns as the statement's primary key. That holds
    // whether the key is declared on the column, as for Kayitno and KIMLIK, or as a table
    // constraint, as for tanimsizkartlar's Kartno.
    static const QList<TableDef> defs = {
        {"devriye", "CREATE TABLE devriye (Kayitno Bigint not null Primary Key,Kartno Varchar(20),Adi Varchar(20),Soyadi Varchar(20),Aktif char(1),Tarih DateTime,Saat Varchar(5),Resim Varchar(200),KEY `Kartno` (`Kartno`));", {"Kayitno"}},
        {"harita", "CREATE TABLE harita (Kayitno Bigint not null Primary Key,Nokta Varchar(20),Yatay Float,Dusey Float);", {"Kayitno"}},
        {"nokta", "CREATE TABLE nokta (Kayitno Bigint not null Primary Key,Kartno Varchar(20),Adi Varchar(20),IlkNokta char(1),KEY `Kartno` (`Kartno`));", {"Kayitno"}},
        {"terminal", "CREATE TABLE terminal (Kayitno Bigint not null Primary Key,Terminal Varchar(20),ComPort Varchar(20),Harita Varchar(225),SilmeDurum Varchar(1),KartAralik Bigint);", {"Kayitno"}},
        {"ziller", "CREATE TABLE ziller (Terminal Varchar(20),Zil1 Varchar(5),Zil2 Varchar(5),Zil3 Varchar(5),Zil4 Varchar(5),Zil5 Varchar(5),Zil6 Varchar(5),Zil7 Varchar(5),Zil8 Varchar(5),Zil9 Varchar(5),Zil10 Varchar(5),Zil11 Varchar(5),Zil12 Varchar(5),Zil13 Varchar(5),Zil14 Varchar(5),Zil15 Varchar(5),Zil16 Varchar(5),Zil17 Varchar(5),Zil18 Varchar(5),Zil19 Varchar(5),Zil20 Varchar(5),Zil21 Varchar(5),Zil22 Varchar(5),Zil23 Varchar(5),Zil24 Varchar(5),Sure Varchar(5),Sound Varchar(20));", {}},
        {"olay", "CREATE TABLE olay (Kayitno Bigint not null Primary Key,Adi Varchar(20),Kartno Varchar(20),KEY `Kayitno` (`Kayitno`));", {"Kayitno"}},
        {"kontrolnoktaraporu", "CREATE TABLE kontrolnoktaraporu (Terminal Varchar(20),Devriye Varchar(40),Nokta Varchar(20),Tarih Datetime,Saat Varchar(5),GirisNum Float,TarihBasla Datetime,SaatBasla Varchar(5),SaatBaslaN Float,Kayitno Float,Bilgi Varchar(20),Zaman Double,KEY `Devriye` (`Devriye`),KEY `Nokta` (`Nokta`),KEY `TarihBasla` (`TarihBasla`),KEY `SaatBasla` (`SaatBasla`),KEY `SaatBaslaN` (`SaatBaslaN`));", {}},
        {"noktaraporu", "CREATE TABLE noktaraporu (Nokta Varchar(20),Devriye Varchar(40),Tarih Varchar(5),Saat Varchar(5),Aciklama Varchar(20));", {}},
        {"devriyeraporu", "CREATE TABLE devriyeraporu (Devriye Varchar(40),Nokta Varchar(20),Tarih Varchar(5),Saat Varchar(5),Sure Varchar(5),Aciklama Varchar(20),SaatBasla Varchar(5),TarihBasla Varchar(5),Zaman Double);", {}},
        {"olayraporu", "CREATE TABLE olayraporu (Devriye Varchar(40),Nokta Varchar(20),Tarih Varchar(5),Saat Varchar(5),TarihBasla Varchar(5),SaatBasla Varchar(5),Aciklama Varchar(20));", {}},
        {"sirket", "CREATE TABLE sirket (Kod Varchar(20),SMS Varchar(20),Aciklama Varchar(40));", {}},
        {"info", "CREATE TABLE info (ID Varchar(20),Mesaj Varchar(20));", {}},
        {"turraporu", "CREATE TABLE turraporu (Terminal Varchar(20),Devriye Varchar(40),Nokta Varchar(20),Tarih DateTime,Saat Varchar(5),Bilgi Varchar(20),Aciklama Varchar(20),TarihBasla DateTime,SaatBasla Varchar(5),Sure Varchar(5),GirisNum Float,Sira Float,SaatBaslaN Float,Kayitno Float,Zaman Double,KEY `Devriye` (`Devriye`),KEY `Nokta` (`Nokta`),KEY `TarihBasla` (`TarihBasla`),KEY `SaatBasla` (`SaatBasla`),KEY `SaatBaslaN` (`SaatBaslaN`));", {}},
        {"turtanim", "CREATE TABLE turtanim (Kayitno Bigint not null Primary Key,Adi Varchar(20),BaslaTol Float,BitTol Float,Nokta Varchar(20),NoktaSay Float,Enaz Varchar(5),EnFazla Varchar(5),Sirali char(1),KEY `Adi` (`Adi`));", {"Kayitno"}},
        {"tursaat", "CREATE TABLE tursaat (Kod Varchar(20),Saat Varchar(20),SaatNum Float);", {}},
        {"turnoktalar", "CREATE TABLE turnoktalar (Sirano Float,Nokta Varchar(20),Kod Varchar(20),KEY `Nokta` (`Nokta`));", {}},
        {"tanimsizkartlar", "CREATE TABLE tanimsizkartlar (Tarih Datetime,Kartno Varchar(20),Saat Varchar(5),Kayitno Float,Primary Key (Kartno));", {"Kartno"}},
        {"gcdata", "CREATE TABLE gcdata (KIMLIK Bigint not null Primary Key,Adi Varchar(20),Soyadi Varchar(20),AdSoyad Varchar(40),Kartno Varchar(20),Nokta Varchar(20),Tarih Datetime,Saat Varchar(5),GirisNum Float,Kayitno Bigint,Terminal Varchar(20),DevriyeTarih Datetime,Sure Varchar(5),Bilgi Varchar(20),Aciklama Varchar(40),Olay Varchar(20),Son char(1),TarihBasla Datetime,SaatBasla Varchar(5),SaatBaslaN Float,Zaman Double,KEY `Zaman` (`Zaman`),KEY `Kayitno` (`Kayitno`),KEY `TarihBasla` (`TarihBasla`),KEY `SaatBasla` (`SaatBasla`),KEY `Kartno` (`Kartno`),KEY `DevriyeTarih` (`DevriyeTarih`),KEY `Tarih` (`Tarih`),KEY `TarihBaslaZaman` (`TarihBasla`,`Zaman`));", {"KIMLIK"}},
    };
    // A reference to the static list, never a copy; find() relies on this to hand out pointers
    // into it.
    return defs;
}

const QList<TableDef>& Schema::supportTables()
{
    // The ledger's three-column key makes a second insert of the same terminal, card and second
    // fail on the key. Its Terminal column is Varbinary(64), the width the header's ledger
    // constant names.
    static const QList<TableDef> defs = {
        {"islenenokumalar", "CREATE TABLE islenenokumalar (Terminal Varbinary(64) not null,Kartno Char(10) CHARACTER SET ascii not null,Zaman Datetime not null,Sonuc Char(1) CHARACTER SET ascii,Tanimsiz Char(1) CHARACTER SET ascii,Islendi Datetime,Primary Key (Terminal,Kartno,Zaman),KEY `Zaman` (`Zaman`)) ENGINE=InnoDB;", {"Terminal", "Kartno", "Zaman"}},
        {"islemkilidi", "CREATE TABLE islemkilidi (Amac Varchar(20) not null Primary Key,Sayac Bigint not null default 0,Zaman Datetime) ENGINE=InnoDB;", {"Amac"}},
    };
    return defs;
}

const TableDef* Schema::find(const QString& tableName)
{
    // Stored names are all lower case, so lowering the argument lets "GcData" find "gcdata".
    const QString lower = tableName.toLower();
    // No name occurs in both lists, so the search order only decides which list is read first. The
    // result points into a static list, or is nullptr for an unknown name.
    for (const TableDef& t : tables())
        if (t.name == lower)
            return &t;
    for (const TableDef& t : supportTables())
        if (t.name == lower)
            return &t;
    return nullptr;
}

// Only gcdata appears here, and both indexes are also in its create statement. A freshly created
// table therefore already has them; the entries matter only for tables created from older
// statements.
const QList<Schema::IndexDef>& Schema::laterIndexes()
{
    static const QList<IndexDef> defs = {
        {"gcdata", "Tarih", {"Tarih"}},
        {"gcdata", "TarihBaslaZaman", {"TarihBasla", "Zaman"}},
    };
    return defs;
}

QStringList Schema::zamanTables()
{
    // This list is written by hand, not derived: each of these four create statements declares
    // Zaman as Double. A new table with Zaman must be added here.
    return {"kontrolnoktaraporu", "devriyeraporu", "turraporu", "gcdata"};
}

QStringList Schema::rowKeyTables()
{
    // With the present tables() this yields ten names: ziller, the four report tables
    // kontrolnoktaraporu, noktaraporu, devriyeraporu and olayraporu, then sirket, info, turraporu,
    // tursaat and turnoktalar.
    QStringList out;
    for (const TableDef& t : tables())
        if (t.keyColumns.isEmpty())
            out << t.name;
    return out;
}
