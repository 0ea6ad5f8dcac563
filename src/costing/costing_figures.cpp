/*
 * Describes the costing tables as data: for each table its key, the SQL expression that names a
 * row, and the columns worth showing with their captions and kinds. The list is built once, on
 * first use, and then only read, so callers may keep pointers into it. Lookups go from table name
 * to table and from column name to figure, and give null for what is not described. A label with
 * names in braces has to pass through labelOver before it can be used in a statement.
 */
#include "costing/costing_figures.h"

namespace korva::costing {

namespace {

// Short names that keep the tables below to one line per figure. FigureKind::DateTime has none and
// is written out where it is needed.
constexpr FigureKind N = FigureKind::Number;
constexpr FigureKind C = FigureKind::Code;
constexpr FigureKind T = FigureKind::Text;
constexpr FigureKind D = FigureKind::Date;

// A scalar subquery, so it can stand wherever a label expression can. The braces are filled by
// labelOver. The product is matched by SEQUENCIAL_PRODUTO, while the text shows its
// CODIGO_PRODUTO.
const char *const kProduct =
    "(SELECT p.CODIGO_PRODUTO || ' - ' || p.DESCRICAO FROM KORVA_VEN.PRODUTO p "
    "WHERE p.SEQUENCIAL_PRODUTO = {ID_PRODUTO})";
// Used alone as the market's label and as the first part of the labels of both kinds of exception,
// so a change here shows in all three.
const char *const kMarket = "(SELECT m.DESCRICAO FROM KORVA_CST.MERCADO m WHERE m.ID_MERCADO = {ID_MERCADO})";

// Kept apart from build() because part of its columns is generated rather than listed. The label
// needs no braces: it reads PERIODO from the row itself, under the alias r.
FigureTable period()
{
    FigureTable t{"KORVA_CST.BASE_CUSTO", "Período", "ID_BASE_CUSTO", {}, "r.PERIODO", {}};
    t.figures = {{"ID_UNIDADE", "Unidade", C},
                 {"ID_UNIDADE_ABATE", "Unidade de abate", C},
                 {"PERIODO", "Mês de referência", T},
                 {"DATA_INICIAL", "Vigência inicial", D},
                 {"DATA_FINAL", "Vigência final", D},
                 {"DIAS_PRODUCAO", "Dias de produção", N},
                 {"DIAS_PRODUCAO_ABATE", "Dias de produção do abate", N},
                 {"DIAS_PRODUCAO_REVENDA", "Dias de produção da revenda", N}};
    // Each process has a pair of columns: "ABATE" yields MOD_ABATE, "M.O. abate", and CIF_ABATE,
    // "C.I. abate". A process added here therefore needs both columns in the table. Only the first
    // entry spells out std::pair; it fixes the element type for the others.
    for (const auto &[process, caption] :
         {std::pair{"ABATE", "abate"}, {"MIUDOS", "miúdos"}, {"DESOSSA", "desossa"}, {"TENDAL", "tendal"},
          {"SUBPRODUTO", "subproduto"}, {"INDUSTRIALIZADO", "industrializado"}, {"REVENDA", "revenda"}}) {
        t.figures.push_back({std::string("MOD_") + process, std::string("M.O. ") + caption, N});
        t.figures.push_back({std::string("CIF_") + process, std::string("C.I. ") + caption, N});
    }
    // Held in an array so that it can be appended after the generated pairs. The kind belongs to
    // the single column and does not follow from its prefix: CRITERIO_MP is a code,
    // CRITERIO_DATA_OP a text.
    const Figure rest[] = {{"ADMINISTRATIVO", "Administrativo", N},
                           {"FRETE", "Frete", N},
                           {"FRETE_EXPORTACAO", "Frete de exportação", N},
                           {"FRETE_COMPRA", "Frete de compra", N},
                           {"DESPESA_EXPORTACAO", "Despesa de exportação", N},
                           {"PROCESSO_EXPORTACAO", "Processo de exportação", N},
                           {"SEGURO_CARGA", "Seguro de carga", N},
                           {"COMISSAO_COMPRA", "Comissão de compra", N},
                           {"MARGEM_SEGURANCA", "Margem de segurança", N},
                           {"APROVEITAMENTO_ABATE", "Aproveitamento do abate", N},
                           {"APROVEITAMENTO_DESOSSA", "Aproveitamento da desossa", N},
                           {"RASTREABILIDADE", "Rastreabilidade", N},
                           {"PRECO_MEDIO_INICIAL", "Preço médio inicial", N},
                           {"PRECO_MEDIO_FINAL", "Preço médio final", N},
                           {"CRITERIO_MP", "Critério de M.P.", C},
                           {"CRITERIO_MOD", "Critério de M.O.", C},
                           {"CRITERIO_CIF", "Critério de C.I.", C},
                           {"CRITERIO_DATA_OP", "Critério de data da O.P.", T},
                           {"CRITERIO_RATEIO", "Critério de rateio", C},
                           {"CRITERIO_RECEITA", "Critério de receita", C},
                           {"CRITERIO_MIUDOS", "Critério de miúdos", C},
                           {"CRITERIO_APURACAO_ABATE", "Critério de apuração do abate", C},
                           {"VALIDACAO_ACERTO_PENDENTE", "Validação de acerto pendente", C},
                           {"MODO_CUSTO_INDIRETO", "Modo do custo indireto", T},
                           {"EXIBE_RENDIMENTO_ABATE", "Exibe rendimento do abate", C},
                           {"CUSTO_EMBALAGEM", "Custo de embalagem", C},
                           {"TIPO_FECHAMENTO", "Tipo de fechamento", T},
                           {"DATA_APURACAO", "Data da apuração", FigureKind::DateTime},
                           {"USUARIO_APURACAO", "Usuário da apuração", T}};
    t.figures.insert(t.figures.end(), std::begin(rest), std::end(rest));
    return t;
}

// Taxes and costs that a market row and its exceptions share.
std::vector<Figure> marketFigures(std::initializer_list<const char *> columns)
{
    // One caption and kind per column, whichever table shows it. Built on the first call; callers
    // receive copies.
    static const std::vector<Figure> all = {{"ICMS", "ICMS", N},
                                            {"ICMS_DEB", "ICMS débito", N},
                                            {"ICMS_CRE", "ICMS crédito", N},
                                            {"PIS_COFINS", "PIS/COFINS", N},
                                            {"OUTROS_TRIBUTOS", "Outros tributos", N},
                                            {"FRETE", "Frete", N},
                                            {"SEGURO_CARGA", "Seguro de carga", N},
                                            {"DESPESA_EXPORTACAO", "Despesa de exportação", N},
                                            {"PROCESSO_EXPORTACAO", "Processo de exportação", N},
                                            {"COMISSAO", "Comissão", N},
                                            {"INCLUIR_FRETE", "Incluir frete", C},
                                            {"INCLUIR_ADMINISTRACAO", "Incluir administração", C},
                                            {"ID_FICHA_TECNICA", "Ficha técnica", C},
                                            {"RENDIMENTO_PADRAO", "Rendimento padrão", N},
                                            {"MOD", "M.O.", N},
                                            {"CIF", "C.I.", N},
                                            {"ADMINISTRATIVO", "Administrativo", N},
                                            {"CRITERIO_RECEITA", "Critério de receita", C},
                                            {"CRITERIO_RATEIO", "Critério de rateio", C}};
    std::vector<Figure> chosen;
    // The outer loop runs over the request, so the result keeps the caller's order and not the
    // order of the list above. A name absent from that list adds nothing and raises no error, so a
    // new column has to be entered there first.
    for (const char *c : columns)
        for (const Figure &f : all)
            if (f.column == c) chosen.push_back(f);
    return chosen;
}

// The order of the push_back calls is the order in which costingTables() gives the tables. Two
// forms of label occur: where the fourth value lists columns, the label names them in braces;
// where it is empty, the label reads the row through the alias r.
std::vector<FigureTable> build()
{
    std::vector<FigureTable> ts;
    ts.push_back(period());
    // lineTrend takes the captions of MOD_LINHA, CIF_LINHA and ADMINISTRATIVO from here. If the
    // table or column names stop matching, it falls back to the bare column names.
    ts.push_back({"KORVA_CST.BASE_CUSTO_LINHA",
                  "Linhas de produção",
                  "ID_BASE_CUSTO_LINHA",
                  {"ID_LINHA"},
                  "(SELECT l.DESCRICAO FROM KORVA_PCP.LINHA_PRODUCAO l WHERE l.ID_LINHA_PRODUCAO = {ID_LINHA})",
                  {{"ID_LINHA", "Linha", C},
                   {"MOD_LINHA", "M.O.", N},
                   {"CIF_LINHA", "C.I.", N},
                   {"ADMINISTRATIVO", "Administrativo", N},
                   {"DIAS_PRODUCAO_LINHA", "Dias de produção", N}}});
    // Starts with the identifying column, so the market comes before its taxes and costs; the
    // shared figures are appended after it.
    FigureTable market{"KORVA_CST.BASE_CUSTO_MERCADO", "Mercados", "ID_BASE_CUSTO_MERCADO", {"ID_MERCADO"}, kMarket,
                       {{"ID_MERCADO", "Mercado", C}}};
    for (const Figure &f : marketFigures({"ICMS", "PIS_COFINS", "OUTROS_TRIBUTOS", "FRETE", "SEGURO_CARGA",
                                          "DESPESA_EXPORTACAO", "PROCESSO_EXPORTACAO", "COMISSAO"}))
        market.figures.push_back(f);
    ts.push_back(market);
    // Two columns identify the row, and the label joins both: the market, " / ", then the
    // product's code and description.
    FigureTable product{"KORVA_CST.PRODUTO_MERCADO",
                        "Exceções por produto",
                        "ID_PRODUTO_MERCADO",
                        {"ID_MERCADO", "ID_PRODUTO"},
                        std::string(kMarket) + " || ' / ' || " + kProduct,
                        {{"ID_MERCADO", "Mercado", C}, {"ID_PRODUTO", "Produto", C}}};
    // Here the ICMS is split into debit and credit, where the market row has a single figure. The
    // flags for freight and administration, the technical sheet and the standard yield are
    // requested for this table only.
    for (const Figure &f :
         marketFigures({"ICMS_DEB", "ICMS_CRE", "COMISSAO", "PIS_COFINS", "INCLUIR_FRETE", "INCLUIR_ADMINISTRACAO",
                        "ID_FICHA_TECNICA", "RENDIMENTO_PADRAO", "OUTROS_TRIBUTOS", "FRETE", "DESPESA_EXPORTACAO",
                        "PROCESSO_EXPORTACAO", "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RECEITA", "CRITERIO_RATEIO"}))
        product.figures.push_back(f);
    ts.push_back(product);
    // The label falls back from the group to the family: when no group matches family and group
    // code together, COALESCE takes the family's name. An exception made for a whole family is
    // thus still named. {CODIGO_FAMILIA} occurs twice and labelOver fills each occurrence.
    FigureTable group{
        "KORVA_CST.BASE_CUSTO_GRUPO",
        "Exceções por grupo",
        "ID_BASE_CUSTO_GRUPO",
        {"ID_MERCADO", "CODIGO_FAMILIA", "CODIGO_GRUPO"},
        std::string(kMarket) +
            " || ' / ' || COALESCE((SELECT g.NOME FROM KORVA_MAT.GRUPO g WHERE g.CODIGO_FAMILIA = {CODIGO_FAMILIA} "
            "AND g.CODIGO_GRUPO = {CODIGO_GRUPO}), (SELECT f.NOME FROM KORVA_MAT.FAMILIA f "
            "WHERE f.CODIGO_FAMILIA = {CODIGO_FAMILIA}))",
        {{"ID_MERCADO", "Mercado", C}, {"CODIGO_FAMILIA", "Família", C}, {"CODIGO_GRUPO", "Grupo", C}}};
    for (const Figure &f : marketFigures({"ICMS_DEB", "ICMS_CRE", "PIS_COFINS", "OUTROS_TRIBUTOS", "FRETE",
                                          "DESPESA_EXPORTACAO", "PROCESSO_EXPORTACAO", "COMISSAO", "MOD", "CIF",
                                          "ADMINISTRATIVO", "CRITERIO_RATEIO", "CRITERIO_RECEITA"}))
        group.figures.push_back(f);
    ts.push_back(group);
    // The label is the placeholder alone: the state's code is its own name and needs no lookup.
    ts.push_back({"KORVA_CST.BASE_CUSTO_UF",
                  "Crédito de ICMS",
                  "ID_BASE_CUSTO_UF",
                  {"UF"},
                  "{UF}",
                  {{"UF", "UF", T}, {"APROVEITAMENTO_CREDITO", "Aproveitamento do crédito", N}}});
    // Shares the product expression with the exceptions by product, so a product reads the same in
    // both.
    ts.push_back({"KORVA_CST.BASE_CUSTO_REFERENCIA",
                  "Preços de referência",
                  "ID_BASE_CUSTO_REFERENCIA",
                  {"ID_PRODUTO"},
                  kProduct,
                  {{"ID_PRODUTO", "Produto", C}, {"PRECO_UNITARIO", "Preço unitário", N}}});
    // With no identifying columns listed, the label works only in a query that has the row itself
    // under the alias r.
    ts.push_back({"KORVA_CST.GRUPO_RATEIO",
                  "Grupos de rateio",
                  "ID_GRUPO_RATEIO",
                  {},
                  "r.DESCRICAO",
                  {{"DESCRICAO", "Descrição", T},
                   {"CODIGO_CONTA_CONTABIL", "Conta contábil", C},
                   {"METODO_RATEIO", "Método de rateio", T},
                   {"UNIDADE_MEDIDA", "Unidade de medida", T},
                   {"ORDEM_CALCULO", "Ordem de cálculo", C},
                   {"SITUACAO", "Situação", T},
                   {"USUARIO_FECHAMENTO", "Usuário do fechamento", T},
                   {"PERCENTUAL_DISTRIBUIR", "Percentual a distribuir", N}}});
    // The unit and the cost object are looked up from the ids in r, not from braces, so this label
    // too needs the row in the query.
    ts.push_back({"KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO",
                  "Distribuição do rateio",
                  "ID_GRUPO_RATEIO_DISTRIBUICAO",
                  {},
                  "(SELECT u.DESCRICAO FROM KORVA_CST.UNIDADE u WHERE u.ID_UNIDADE = r.ID_UNIDADE) || ' / ' || "
                  "(SELECT o.DESCRICAO FROM KORVA_GER.OBJETO_CUSTO o WHERE o.CODIGO_OBJETO_CUSTO = "
                  "r.CODIGO_OBJETO_CUSTO)",
                  {{"ID_UNIDADE", "Unidade", C},
                   {"CODIGO_OBJETO_CUSTO", "Objeto de custo", C},
                   {"VALOR_DISTRIBUICAO", "Percentual", N}}});
    // Only the columns listed are described; asking figure() for another column of this table,
    // even the DESCRICAO used in its label, gives null.
    ts.push_back({"KORVA_GER.OBJETO_CUSTO",
                  "Objetos de custo",
                  "CODIGO_OBJETO_CUSTO",
                  {},
                  "r.DESCRICAO",
                  {{"TIPO_CUSTO", "Tipo de custo", T}, {"ID_GRUPO_RATEIO", "Grupo de rateio", C}}});
    // A single figure is described; the classification and description serve only to name the
    // account.
    ts.push_back({"KORVA_FIS.CONTA_CONTABIL",
                  "Plano de contas",
                  "CODIGO_CONTA_CONTABIL",
                  {},
                  "r.CLASSIFICACAO || ' - ' || r.DESCRICAO",
                  {{"NATUREZA_CUSTO", "Natureza do custo", T}}});
    return ts;
}

}  // namespace

// The match is exact, case included. The pointer leads into this table's own vector, so it lasts
// no longer than the table and is lost if the vector changes. Null means the column is not
// described, and callers must test for it, as periodsOf does.
const Figure *FigureTable::figure(std::string_view column) const
{
    for (const Figure &f : figures)
        if (f.column == column) return &f;
    return nullptr;
}

// Copies the label and puts identity(NAME) in place of each {NAME}. The result goes in as it is
// returned, without quotes or conversion, so identity has to supply text that is valid SQL at that
// spot. A label without braces, such as "r.PERIODO", comes back unchanged and identity is not
// called.
std::string FigureTable::labelOver(const std::function<std::string(const std::string &)> &identity) const
{
    std::string out;
    for (std::size_t i = 0; i < label.size();) {
        const std::size_t open = label.find('{', i);
        const std::size_t close = open == std::string::npos ? open : label.find('}', open);
        // Reached when no brace is left and also when one is opened but not closed; in both cases
        // the rest of the label is copied as it stands.
        if (close == std::string::npos) {
            out += label.substr(i);
            break;
        }
        // For "{UF}" open is 0 and close 3: nothing precedes the brace, and the name is the 3 - 0
        // - 1 = 2 characters from position 1. The scan resumes at 4, the end of the label, and the
        // loop stops.
        out += label.substr(i, open - i) + identity(label.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

// The static is initialised on the first call, once even if several threads arrive together. Being
// const afterwards, it never reallocates, so pointers to its tables and figures stay valid while
// the program runs.
const std::vector<FigureTable> &costingTables()
{
    static const std::vector<FigureTable> tables = build();
    return tables;
}

// Compares the full name with its schema: "KORVA_CST.BASE_CUSTO" is found, "BASE_CUSTO" is not. An
// unknown table gives null. The search is linear, which suits so short a list.
const FigureTable *findCostingTable(std::string_view table)
{
    for (const FigureTable &t : costingTables())
        if (t.table == table) return &t;
    return nullptr;
}

}  // namespace korva::costing
