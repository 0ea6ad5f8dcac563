/* The host's open database connection, as handed to the module. */
#ifndef KORVA_HOST_HANDLE_H
#define KORVA_HOST_HANDLE_H

#ifdef __cplusplus
extern "C" {
#endif

enum KorvaBackend {
    KORVA_BACKEND_SQLITE = 1,   /* connection is a sqlite3* */
    KORVA_BACKEND_POSTGRES = 2  /* connection is a PGconn* */
};

/* The module adopts the connection without owning it: it works in the host's
   session and transaction and never closes the connection. */
typedef struct KorvaHostHandle {
    int backend;
    void *connection;
} KorvaHostHandle;

#ifdef __cplusplus
}
#endif

#endif
