/*
 * Turns the program's built-in Turkish captions into English. text converts the UTF-8 Turkish
 * literal to a QString and, when english_ is set, looks it up in a table built once from an array
 * of caption pairs; otherwise, and for any caption the table lacks, the Turkish text comes back
 * unchanged. Lookups match the whole caption exactly, so a caption altered at its call site but
 * not here silently stays Turkish. Placeholders such as %1 appear in both columns, so a caller's
 * arg calls fill either language the same way.
 */
#include "base/BuiltInTexts.h"

#include <QHash>

namespace {

// Turkish caption → English caption.
const QHash<QString, QString>& table()
{
    // A function-local static filled by a lambda run once: the table is built on the first English
    // lookup, its initialisation is thread-safe, and later calls reuse it.
    static const QHash<QString, QString> t = [] {
        // Raw pointer pairs keep the rows as plain literals; they become QStrings once, in the
        // loop below.
        const struct {
            // Must match, byte for byte, the literal callers pass, line breaks and punctuation
            // included, or the row is never found.
            const char* tr;
            // Must keep every %n placeholder of its Turkish row, or a caller's arg call fills the
            // wrong place or none.
            const char* en;
        } rows[] = {
            // Horizontal patrol report
            {"Dışa aktar", "Export"},
            {"Excel çalışma kitabı (*.xlsx);;PDF dosyası (*.pdf);;CSV dosyası (*.csv)",
             "Excel workbook (*.xlsx);;PDF file (*.pdf);;CSV file (*.csv)"},
            {"Dosya uzantısı .xlsx, .pdf ya da .csv olmalıdır.", "The file name must end in .xlsx, .pdf or .csv."},
            {"Rapor dosyaya yazılamadı: %1\n%2", "The report could not be written to the file: %1\n%2"},
            // Record navigator
            {"Ekle", "Add"},
            {"Sil", "Delete"},
            {"Düzelt", "Edit"},
            {"Kaydet", "Save"},
            {"İptal", "Cancel"},
            {"Yenile", "Refresh"},
            {"Kayıt silinsin mi?", "Delete the record?"},
            {"Onay", "Confirm"},
            // Main window
            {"&Yardım", "&Help"},
            {"Yardım", "Help"},
            {"Yönetici Şifresini Değiştir", "Change Administrator Password"},
            {"İlk Nokta Şifresini Değiştir", "Change First Point Code"},
            {"Ana Menü Yardımı", "Main Menu Help"},
            {"Tablo onarımı için çift tıklayın", "Double-click to repair the tables"},
            {"Kapat", "Close"},
            // A second start on the same program folder
            {"Velmarond bu program klasöründe zaten çalışıyor: %1\n"
             "Aynı klasörde iki Velmarond penceresi birlikte çalışamaz.",
             "Velmarond is already running on this program folder: %1\n"
             "Two Velmarond windows cannot run on one folder."},
            {"Velmarond bu program klasöründe zaten çalışıyor: %1 (işlem %2).\n"
             "Aynı klasörde iki Velmarond penceresi birlikte çalışamaz. Çalışan pencere öne getirilsin mi?",
             "Velmarond is already running on this program folder: %1 (process %2).\n"
             "Two Velmarond windows cannot run on one folder. Bring the running window forward?"},
            {"Velmarond bu program klasöründe başka bir yerde zaten çalışıyor: %1\n"
             "Bilgisayar: %2, kullanıcı: %3, işlem: %4.\n"
             "Aynı klasörde iki Velmarond penceresi birlikte çalışamaz; önce oradaki programı kapatınız.",
             "Velmarond is already running on this program folder elsewhere: %1\n"
             "Computer: %2, user: %3, process: %4.\n"
             "Two Velmarond windows cannot run on one folder; close the program there first."},
            {"Öne Getir", "Bring Forward"},
            {"Çık", "Quit"},
            {"Çalışan Velmarond penceresine ulaşılamadı; onu görev çubuğunda bulabilirsiniz.",
             "The running Velmarond window could not be reached; you will find it in the task bar."},
            // The administrator menu's password dialogs
            {"Lütfen Şifreyi Giriniz", "Please Enter the Password"},
            {"Şifre", "Password"},
            {"Yönetici Şifresi", "Administrator Password"},
            {"İlk Nokta Şifresi", "First Point Code"},
            {"Yeni şifre", "New password"},
            {"Yeni şifre (tekrar)", "New password (again)"},
            {"Boş şifre kabul edilmez; şifre değiştirilmedi.", "An empty password is not accepted; the password was not changed."},
            {"İki şifre aynı değil; şifre değiştirilmedi.", "The two passwords differ; the password was not changed."},
            {"Şifre değiştirildi.", "The password was changed."},
            {"Şifre yanlış. Kalan deneme: %1", "Wrong password. Tries left: %1"},
            {"Şifre üç kez yanlış girildi; işlem yapılmadı.", "The password was wrong three times; nothing was done."},
            {"Şifre kaydedilemedi: Settings.ini yazılamıyor.", "The password could not be stored: Settings.ini cannot be written."},
            // Help pages
            {"Yardım sayfası bir web tarayıcısında açılamadı. Sayfayı bir tarayıcıda kendiniz açabilirsiniz:\n%1",
             "The help page could not be opened in a web browser. You can open it in a browser yourself:\n%1"},
            {"Yardım sayfası bulunamadı:\n%1", "Help page not found:\n%1"},
            {"Yardım sayfası açılamadı:\n%1", "The help page could not be opened:\n%1"},
            // Definition windows
            {"Harita Üzerindeki Yeri", "Position on the Map"},
            {"Yardım (F1)", "Help (F1)"},
            {"Seçili noktayı sıradaki yere koy", "Put the selected checkpoint in the next place"},
            {"Sıradaki yeri boşalt", "Empty the next place"},
            // Reports
            {"Devriye başlangıçları ilk noktalara göre yeniden hesaplanıyor...",
             "Recalculating patrol starts from the first checkpoints..."},
            {"Raporu PDF dosyası olarak kaydet", "Save the report as a PDF file"},
            {"Çalışma kitabı yazıldı: %1", "Workbook written: %1"},
            {"Önizleme", "Preview"},
            {"PDF dosyaları (*.pdf)", "PDF files (*.pdf)"},
            {"PDF olarak kaydet", "Save as PDF"},
            {"Harita Resimleri (*.jpg *.jpeg *.bmp *.png *.JPG *.JPEG *.BMP *.PNG)",
             "Map pictures (*.jpg *.jpeg *.bmp *.png *.JPG *.JPEG *.BMP *.PNG)"},
            {"Şablon hatası: %1", "Template error: %1"},
            {"%1 sütun, %2 satır, nesneler: %3", "%1 columns, %2 rows, objects: %3"},
            {"Şablonda hata var (%1). Yine de kaydedilsin mi?", "The template has an error (%1). Save it anyway?"},
            {"Değişiklikler kaydedilsin mi?", "Save the changes?"},
            // Connection list
            {"Bağlanılacak veritabanı sunucusunu seçiniz (çift tıklayın).",
             "Choose the database server to connect to (double-click)."},
        };
        QHash<QString, QString> h;
        // insert replaces an existing key, so a Turkish caption listed twice gets the English of
        // its last row.
        for (const auto& r : rows)
            h.insert(QString::fromUtf8(r.tr), QString::fromUtf8(r.en));
        return h;
    }();
    // A reference to the static table, valid until the program ends.
    return t;
}

} // namespace

QString BuiltInTexts::text(const char* turkishUtf8) const
{
    // Converted on every call; the result is both the lookup key and the fallback.
    const QString tr = QString::fromUtf8(turkishUtf8);
    // In Turkish the table is never touched, and so never built.
    if (!english_)
        return tr;
    // The second argument is the fallback: "Kapat" gives "Close", while a caption with no row,
    // such as "Tamam", comes back as "Tamam".
    return table().value(tr, tr);
}
