/*
 * Makes sure the test program folder's language file holds the definition windows' sections. The
 * file is split into lines and a LanguageTable is built from it before anything is appended, so
 * each built-in section is checked against the file as delivered. Each missing section is appended
 * in full. The file is written back only when at least one was added.
 */
#pragma once
// Language sections of the definition windows for tests: appended to the test program
// folder's language file when it lacks them, so the windows and the record rules read real
// texts at the offsets they use. Tests compare against ctx.text(), not these strings.
#include "app/LanguageTable.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

inline void ensureEditorLanguage(TestProgramFolder& folder)
{
    const QString rel = QStringLiteral("Language/Vemar.ini");
    // A CRLF file split on '\n' keeps a trailing '\r' on each line; it is chopped so the markers
    // compare as plain text.
    QStringList lines = LanguageTable::decode(folder.readFile(rel)).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    const LanguageTable existing(lines);
    const QList<QStringList> sections = {
        {"***TerminalFRM***", "Terminal Tanımları", "Terminal", "Terminal", "ComPort", "Kart Aralık", "Terminal",
         "ComPort", "Kart Aralık", "Yeni Kayıt", "Kaydı Sil", "Kaydı Düzenle", "Kaydet", "İptal",
         "Kayıt Silerken Bana Sor"},
        {"***DevriyeFRM***", "Devriye Tanımları", "Devriye", "Adı", "Soyadı", "Kartno", "Tanımsız Kartlar", "Kartno",
         "Adı", "Soyadı", "Yeni Kayıt", "Kaydı Sil", "Kaydı Düzenle", "Kaydet", "İptal", "Kart numarası boş olamaz.",
         "Bu kart numarası", "adlı personele tanımlı.", "Kart numarası değiştirilsin mi?", "Kart Değişecek"},
        {"***NoktaFRM***", "Nokta Tanımları", "Nokta", "Adı", "Kartno", "Tanımsız Kartlar", "İlk Nokta", "Adı",
         "Kartno", "İlk Nokta", "Yeni Kayıt", "Kaydı Sil", "Kaydı Düzenle", "Kaydet", "İptal",
         "Kart numarası boş olamaz.", "Bu kart numarası", "adlı noktaya tanımlı.", "Kart numarası değiştirilsin mi?",
         "Kart Değişecek"},
        {"***OlayFRM***", "Olay Tanımları", "Olay", "Adı", "Kartno", "Tanımsız Kartlar", "Adı", "Kartno",
         "Yeni Kayıt", "Kaydı Sil", "Kaydı Düzenle", "Kaydet", "İptal", "Kart numarası boş olamaz.",
         "Bu kart numarası", "adlı olaya tanımlı.", "Kart numarası değiştirilsin mi?", "Kart Değişecek"},
        {"***TanimsizKartlarFRM***", "Tanımsız Kartlar Formu", "Tanımsız Kartlar", "Seç/Kapat",
         "Tanımsız Kartları Çek", "Kartno", "Tarih", "Saat"},
        {"***TurTanimFRM***", "Tur Tanımlama", "Tanımlar", "Kayıtno: ", "Adı: ", "Tolerans", "Erken", "Geç",
         "Tur Süresi", "En Az", "En Fazla", "Nokta Sayısı", "En Az", "Noktalar Sıralı Dolaşılsın", "Tur Saatleri",
         "Saat", "Tanımlı Noktalar", "Tura Dahil Edilen Noktalar", "Nokta", "Sırano", "Nokta",
         "Önce tur adını giriniz.", "Yeni Kayıt", "Kaydı Sil", "Kaydı Düzenle", "Kaydet", "İptal",
         "Başlangıç saati boş olamaz.", "Tur adı boş olamaz."},
    };
    bool added = false;
    for (const QStringList& s : sections) {
        // The marker minus three characters at each end is the section name: "***DevriyeFRM***"
        // gives "DevriyeFRM". A positive findSection result counts as present.
        if (existing.findSection(s.first().mid(3, s.first().size() - 6)) > 0)
            continue;
        // Trailing blank lines are dropped so the appended section follows the last text directly.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        lines += s;
        added = true;
    }
    // Written back with a UTF-8 byte order mark, CRLF line ends and a final CRLF.
    if (added)
        folder.writeFile(rel, QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}
