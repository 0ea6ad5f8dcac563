// Rows that belong to the ERP itself rather than to a customer.

#include "erpdb/demo/demo.h"

namespace korva::erpdb {

namespace {

using data::Value;

// One entry of the list that fills MENSAGEM_ERRO: a pattern recognising a raw database message,
// and the Portuguese sentence paired with it. The members are bare pointers to literals or to the
// shared constants below; the row's number and order are not stored here, because writeBaseData
// derives them from the entry's position.
struct ErrorText {
    // A % stands for any run of characters, in the middle of a pattern too: '%update or delete on
    // table%violates foreign key constraint%' skips the table name the server writes between the
    // two halves.
    const char *pattern;  // LIKE pattern over the raw message
    const char *text;
    // SQLITE or POSTGRESQL for the database whose wording the pattern follows, GERAL for wording
    // tied to neither, such as '%No space left on device%'.
    const char *origin;
};

// Shared by three patterns, one each under SQLITE, POSTGRESQL and GERAL, so that a full disk reads
// the same to the user whichever layer reported it.
const char *const kDiskFull = "Não há espaço em disco para gravar no banco de dados. Libere espaço e tente novamente.";
// Kept apart from kDiskFull because the user's remedy differs: retry or call support instead of
// freeing space. A PostgreSQL message such as 'could not write to file "x": No space left on
// device' fits a pattern of both kinds, and the full-disk entry stands earlier in the list for
// that reason to count.
const char *const kDiskFailure =
    "Falha de leitura ou gravação no disco do banco de dados. Tente novamente; se a falha persistir, contate o suporte.";
// Used by six patterns, all of them PostgreSQL's: SQLite works on a local file and has no server
// link to lose.
const char *const kConnectionLost = "A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.";

// Messages of SQLite and PostgreSQL, the narrower patterns first.
const ErrorText kErrorTexts[] = {
    {"%UNIQUE constraint failed%", "Registro já cadastrado: já existe um registro com estas informações.", "SQLITE"},
    {"%FOREIGN KEY constraint failed%",
     "Operação não permitida: o registro está vinculado a outro cadastro (informe um código existente ou remova "
     "antes os registros que dependem deste).",
     "SQLITE"},
    {"%NOT NULL constraint failed%", "Campo obrigatório não informado.", "SQLITE"},
    {"%CHECK constraint failed%", "Valor inválido: a informação não é aceita para este campo.", "SQLITE"},
    {"%database is locked%", "O banco de dados está ocupado por outro usuário. Aguarde alguns instantes e tente novamente.",
     "SQLITE"},
    {"%database table is locked%",
     "O banco de dados está ocupado por outro usuário. Aguarde alguns instantes e tente novamente.", "SQLITE"},
    {"%attempt to write a readonly database%", "O banco de dados está aberto somente para leitura.", "SQLITE"},
    {"%database disk image is malformed%", "O arquivo do banco de dados está danificado. Contate o suporte.", "SQLITE"},
    {"%no such table%", "Tabela ou visão não encontrada no banco de dados.", "SQLITE"},
    {"%no such column%", "Coluna não encontrada no banco de dados.", "SQLITE"},
    {"%no such function%", "Rotina não encontrada no banco de dados.", "SQLITE"},
    {"%sequence \"%\" does not exist%", "Sequência não cadastrada no banco de dados.", "GERAL"},
    {"%duplicate key value violates unique constraint%",
     "Registro já cadastrado: já existe um registro com estas informações.", "POSTGRESQL"},
    {"%update or delete on table%violates foreign key constraint%",
     "Exclusão não permitida: existem registros que dependem deste.", "POSTGRESQL"},
    {"%insert or update on table%violates foreign key constraint%",
     "Código não cadastrado: o registro informado não existe.", "POSTGRESQL"},
    {"%violates not-null constraint%", "Campo obrigatório não informado.", "POSTGRESQL"},
    {"%violates check constraint%", "Valor inválido: a informação não é aceita para este campo.", "POSTGRESQL"},
    {"%value too long for type%", "O texto informado excede o tamanho do campo.", "POSTGRESQL"},
    {"%invalid input syntax for type%", "Valor inválido: a informação não é aceita para este campo.", "POSTGRESQL"},
    {"%date/time field value out of range%", "Valor inválido: a informação não é aceita para este campo.",
     "POSTGRESQL"},
    {"%out of range for type%", "Valor inválido: a informação não é aceita para este campo.", "POSTGRESQL"},
    {"%division by zero%", "Divisão por zero em um cálculo: verifique os valores informados.", "POSTGRESQL"},
    {"%could not obtain lock%",
     "O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente novamente.", "POSTGRESQL"},
    {"%canceling statement due to statement timeout%",
     "A operação demorou mais que o permitido e foi cancelada. Tente novamente.", "POSTGRESQL"},
    {"%could not serialize access%", "Conflito com a operação de outro usuário. Tente novamente.", "POSTGRESQL"},
    {"%deadlock detected%", "Conflito com a operação de outro usuário. Tente novamente.", "POSTGRESQL"},
    {"%lock timeout%", "O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente novamente.",
     "POSTGRESQL"},
    {"%relation \"%\" does not exist%", "Tabela ou visão não encontrada no banco de dados.", "POSTGRESQL"},
    {"%column \"%\" does not exist%", "Coluna não encontrada no banco de dados.", "POSTGRESQL"},
    {"%function % does not exist%", "Rotina não encontrada no banco de dados.", "POSTGRESQL"},
    {"%permission denied%", "Usuário sem permissão para esta operação no banco de dados.", "POSTGRESQL"},
    {"%server closed the connection unexpectedly%", kConnectionLost, "POSTGRESQL"},
    {"%no connection to the server%", kConnectionLost, "POSTGRESQL"},
    // Failures of the storage and of the link to the server, which arrive in
    // the words of the database's own libraries.
    {"%database or disk is full%", kDiskFull, "SQLITE"},
    {"%could not extend file%", kDiskFull, "POSTGRESQL"},
    {"%No space left on device%", kDiskFull, "GERAL"},
    {"%disk I/O error%", kDiskFailure, "SQLITE"},
    {"%could not write to file%", kDiskFailure, "POSTGRESQL"},
    {"%could not read block%", kDiskFailure, "POSTGRESQL"},
    {"%unable to open database file%",
     "Não foi possível abrir o arquivo do banco de dados: verifique se a pasta existe e se há permissão de acesso.",
     "SQLITE"},
    {"%file is not a database%", "O arquivo aberto não é um banco de dados válido. Contate o suporte.", "SQLITE"},
    {"%cannot execute % in a read-only transaction%", "O banco de dados está aberto somente para leitura.",
     "POSTGRESQL"},
    {"%out of memory%", "Memória insuficiente para concluir a operação. Feche outros programas e tente novamente.",
     "GERAL"},
    {"%terminating connection%", kConnectionLost, "POSTGRESQL"},
    {"%could not receive data from server%", kConnectionLost, "POSTGRESQL"},
    {"%could not send data to server%", kConnectionLost, "POSTGRESQL"},
    {"%SSL connection has been closed unexpectedly%", kConnectionLost, "POSTGRESQL"},
    {"%connection to server%failed%",
     "Não foi possível conectar ao servidor do banco de dados. Verifique a rede e tente novamente.", "POSTGRESQL"},
    {"%the database system is %",
     "O servidor do banco de dados não está disponível no momento. Aguarde alguns instantes e entre novamente.",
     "POSTGRESQL"},
    {"%too many clients%",
     "O servidor do banco de dados atingiu o limite de conexões. Tente novamente em alguns instantes.", "POSTGRESQL"},
};

}  // namespace

// Fills three tables, each through its own inserter: DUAL and CONFIG_KORVA with a single row,
// MENSAGEM_ERRO with one row per entry of kErrorTexts. Nothing here depends on the demo's scale or
// on random numbers. The values of a row must follow the order of the column list given to its
// inserter.
void writeBaseData(RowWriter &w)
{
    // table() throws for a table the catalog lacks, so a misspelled schema or name stops the load
    // here instead of leaving a table silently empty.
    const Catalog &c = catalog();
    // Exactly one row: a SELECT of an expression FROM DUAL returns as many rows as the table
    // holds, so a second row would double such results.
    w.inserter(c.table("", "DUAL"), {"DUMMY"})->add(std::vector<Value>{Value("X")});

    w.inserter(c.table("KORVA", "CONFIG_KORVA"), {"ID_CONFIG", "RAZAO_SOCIAL_LICENCIADA", "VERSAO_BANCO"})
        ->add(std::vector<Value>{Value(1), Value("FRIGORÍFICO COXILHA ALIMENTOS S.A."), Value("2025.11")});

    // This inserter is kept in a variable because it serves the whole loop; the two above live
    // just for their one statement.
    auto texts = w.inserter(c.table("KORVA", "MENSAGEM_ERRO"), {"ID_MENSAGEM_ERRO", "ORDEM", "PADRAO", "MENSAGEM", "ORIGEM"});
    int id = 0;
    for (const ErrorText &t : kErrorTexts) {
        // Numbers start at 1 and ORDEM is ten times the number, so the third entry gets ID 3 and
        // ORDEM 30. The order thus repeats the array's, narrower patterns first, and the gaps of
        // ten leave room for a row between two others. Moving an entry in the array changes both
        // of its numbers.
        ++id;
        texts->add(std::vector<Value>{Value(id), Value(id * 10), Value(t.pattern), Value(t.text), Value(t.origin)});
    }
}

}  // namespace korva::erpdb
