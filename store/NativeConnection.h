#pragma once

class QSqlDatabase;
struct st_mysql;

// The Connector/C handle under an open Qt SQL MySQL connection; null for any other driver
// or a closed connection. For the few paths that move bulk data (BulkInsert, DirectQuery);
// everything else goes through Qt SQL.
st_mysql* nativeHandle(QSqlDatabase& db);
