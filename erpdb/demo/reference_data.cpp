/*
 * Holds the fixed demo data as in-memory tables, with small functions that read them. The branch
 * and unit tables refer to companies by code, and company() turns a code into its row. Product
 * templates refer to the two family tables by position, so the order of families and groups is
 * part of the data. A template's kind and gender drive packs() and states(), and packWeight()
 * turns a pack text into kilograms. The tables at namespace scope are filled during static
 * initialization, while the pack lists and the chart of accounts are built on first call.
 */
#include "erpdb/demo/reference_data.h"

namespace korva::erpdb::demo {

// Rows with the same eight-digit string belong to one firm. The next field numbers them from 1,
// and they share the last number: 10, 11 and 12 count 1, 2, 3 and all end in 1. A row added to a
// firm continues that count. The city is given twice, with accents and in plain capitals, so
// change both together. Codes jump from 7 to 10, so a code is not a position in this vector; use
// company() to find a row.
const std::vector<CompanyDef> kCompanies = {
    {1, "FRIGORÍFICO COXILHA ALIMENTOS S.A.", "COXILHA CHAPECÓ", "Chapecó", "CHAPECO", "SC", "27418356", 1, 0},
    {2, "FRIGORÍFICO COXILHA ALIMENTOS S.A. - UNIDADE CONCÓRDIA", "COXILHA CONCÓRDIA", "Concórdia", "CONCORDIA", "SC",
     "27418356", 2, 0},
    {3, "FRIGORÍFICO COXILHA ALIMENTOS S.A. - UNIDADE VIDEIRA", "COXILHA VIDEIRA", "Videira", "VIDEIRA", "SC",
     "27418356", 3, 0},
    {4, "FRIGORÍFICO COXILHA ALIMENTOS S.A. - UNIDADE TOLEDO", "COXILHA TOLEDO", "Toledo", "TOLEDO", "PR", "27418356", 4,
     0},
    {5, "FRIGORÍFICO COXILHA ALIMENTOS S.A. - UNIDADE XANXERÊ", "COXILHA XANXERÊ", "Xanxerê", "XANXERE", "SC",
     "27418356", 5, 0},
    {6, "FRIGORÍFICO COXILHA ALIMENTOS S.A. - CENTRO DE DISTRIBUIÇÃO SÃO PAULO", "COXILHA CD SÃO PAULO", "São Paulo",
     "SAO PAULO", "SP", "27418356", 6, 0},
    {7, "COXILHA LOGÍSTICA E COMÉRCIO DE ALIMENTOS LTDA", "COXILHA LOGÍSTICA", "Itajaí", "ITAJAI", "SC", "19845203", 1,
     2},
    {10, "CARNES PAMPA VERDE S.A.", "PAMPA VERDE BAGÉ", "Bagé", "BAGE", "RS", "31562904", 1, 1},
    {11, "CARNES PAMPA VERDE S.A. - UNIDADE CAMPO GRANDE", "PAMPA VERDE CAMPO GRANDE", "Campo Grande", "CAMPO GRANDE",
     "MS", "31562904", 2, 1},
    {12, "CARNES PAMPA VERDE S.A. - UNIDADE PELOTAS", "PAMPA VERDE PELOTAS", "Pelotas", "PELOTAS", "RS", "31562904", 3,
     1},
};

// Parent code first, then branch code, both taken from kCompanies. Parent 10 covers 11 and 12
// without listing itself, so a reader must not count on a self row for each parent. Branch 7 has
// another eight-digit string than its parent 1, so this grouping cannot be derived from that
// string and has to be kept by hand.
const std::vector<FilialDef> kFiliais = {
    {1, 1, 1, 0},  // the parent listed as its own branch, as the ERP's setup screen records it
    {1, 2, 1, 0}, {1, 3, 1, 0}, {1, 4, 1, 0}, {1, 5, 0, 0}, {1, 6, 1, 0}, {1, 7, 1, 1}, {10, 11, 1, 0}, {10, 12, 1, 0},
};

// One row per company, in the order of kCompanies, so a company added there needs a row here to
// keep the two matched. The number after the flags is mostly the row's own code, but 3 holds 2,
// and 6 and 7 hold 0. Read it from the row and do not assume that it equals the code.
const std::vector<UnitDef> kUnits = {
    {1, true, false, true, false, true, 1, "KG", 24, 0},    {2, true, false, true, true, true, 2, "KG", 24, 0},
    {3, false, false, true, false, true, 2, "CF", 24, 0},   {4, true, false, false, false, true, 4, "KG", 20, 0},
    {5, true, false, false, false, true, 5, "KG", 24, 18},  {6, false, false, false, true, true, 0, "KG", 16, 0},
    {7, false, false, false, true, true, 0, "CF", 10, 0},   {10, false, true, false, false, true, 10, "KG", 24, 0},
    {11, false, true, true, true, true, 11, "KG", 22, 0},   {12, false, true, false, false, false, 12, "KG", 0, 0},
};

// The reference points into kCompanies, so nothing is copied and it stays valid while the program
// runs. That vector is filled during static initialization, so do not call this from the
// initializer of a global in another source file, where the order is not guaranteed.
const CompanyDef &company(int code)
{
    // The first match wins, so a second row with the same code would never be returned.
    for (const CompanyDef &c : kCompanies)
        if (c.code == code) return c;
    // An unknown code gives the first row and no error: company(8) returns the row of code 1. A
    // caller that must tell the cases apart compares the returned code with the one it asked for.
    // Whichever row is placed first becomes the fallback, and front() needs the table to hold at
    // least one.
    return kCompanies.front();
}

// Product families and groups of production (KORVA_PCP), shown beside reference prices.
const std::vector<Family> kPcp = {
    {"SUINOS IN NATURA", {"CARCACAS", "PERNIL", "LOMBO", "PALETA", "BARRIGA E COSTELA", "CORTES ESPECIAIS", "TEMPERADOS"}},
    {"BOVINOS IN NATURA", {"QUARTOS", "TRASEIRO", "DIANTEIRO", "CORTES NOBRES"}},
    {"MIUDOS", {"MIUDOS SUINOS", "MIUDOS BOVINOS"}},
    {"EMBUTIDOS", {"LINGUICAS", "SALSICHAS", "MORTADELAS", "SALAMES"}},
    {"DEFUMADOS E COZIDOS", {"BACON", "DEFUMADOS", "PRESUNTARIA"}},
    {"CONGELADOS PRONTOS", {"HAMBURGUERES", "EMPANADOS E PRATOS"}},
    {"SUBPRODUTOS", {"GORDURAS E SEBO", "FARINHAS E OSSOS", "COUROS E PELES"}},
    {"REVENDA", {"AVES", "PESCADOS", "LATICINIOS"}},
};

// Material families and groups (KORVA_MAT): the codes of group exceptions.
const std::vector<Family> kMat = {
    {"CARNE SUINA", {"CARCACA SUINA", "CORTES TRASEIRO SUINO", "CORTES DIANTEIRO SUINO", "CORTES ESPECIAIS SUINOS",
                     "CORTES TEMPERADOS"}},
    {"CARNE BOVINA", {"CARCACA E QUARTOS BOVINOS", "CORTES TRASEIRO BOVINO", "CORTES DIANTEIRO BOVINO",
                      "CORTES NOBRES BOVINOS"}},
    {"MIUDOS", {"MIUDOS SUINOS", "MIUDOS BOVINOS"}},
    {"INDUSTRIALIZADOS", {"EMBUTIDOS", "DEFUMADOS", "PRESUNTARIA", "CONGELADOS PRONTOS"}},
    {"SUBPRODUTOS", {"GORDURAS E SEBO", "FARINHAS E OSSOS", "COUROS E PELES"}},
    {"MERCADORIAS PARA REVENDA", {"AVES", "PESCADOS", "LATICINIOS"}},
    {"EMBALAGENS", {"CAIXAS DE PAPELAO", "FILMES E SACOS", "ETIQUETAS"}},
    {"MATERIAIS DE MANUTENCAO", {"ROLAMENTOS", "CORREIAS", "LUBRIFICANTES"}},
};

// The flag is the gender of the name, true for feminine. Then come family and group in kPcp,
// family and group in kMat, all counted from 1 with 0 for none, and the ICMS group. FILE MIGNON
// SUINO with 1, 3, 1, 4 is SUINOS IN NATURA / LOMBO in the first tree and CARNE SUINA / CORTES
// ESPECIAIS SUINOS in the second. The trees are cut differently, so neither pair follows from the
// other. Inserting a family or group anywhere but at the end of its list shifts these numbers and
// silently reclassifies products.
const std::vector<Template> kTemplates = {
    {"CARCACA SUINA", true, 1, 1, 1, 1, 1, kPork, 2, 11.4},
    {"MEIA CARCACA SUINA", true, 1, 1, 1, 1, 1, kPork, 2, 11.8},
    {"PERNIL SUINO", false, 1, 2, 1, 2, 1, kPork, 5, 14.9},
    {"PERNIL SUINO SEM OSSO", false, 1, 2, 1, 2, 1, kPork, 4, 18.6},
    {"PERNIL SUINO COM PELE", false, 1, 2, 1, 2, 1, kPork, 3, 13.7},
    {"LOMBO SUINO", false, 1, 3, 1, 2, 1, kPork, 5, 21.5},
    {"FILE MIGNON SUINO", false, 1, 3, 1, 4, 1, kPork, 3, 29.9},
    {"CARRE SUINO", false, 1, 3, 1, 2, 1, kPork, 4, 19.2},
    {"PALETA SUINA", true, 1, 4, 1, 3, 1, kPork, 5, 13.2},
    {"PALETA SUINA SEM OSSO", true, 1, 4, 1, 3, 1, kPork, 3, 16.4},
    {"COPA LOMBO SUINA", true, 1, 4, 1, 3, 1, kPork, 3, 18.9},
    {"SOBREPALETA SUINA", true, 1, 4, 1, 3, 1, kPork, 2, 15.3},
    {"BARRIGA SUINA", true, 1, 5, 1, 3, 1, kPork, 4, 17.8},
    {"COSTELA SUINA", true, 1, 5, 1, 3, 1, kPork, 4, 19.9},
    {"COSTELINHA SUINA EM TIRAS", true, 1, 5, 1, 3, 1, kPork, 3, 22.4},
    {"PANCETA SUINA", true, 1, 5, 1, 3, 1, kPork, 3, 20.7},
    {"TOUCINHO SUINO", false, 1, 5, 1, 3, 1, kPork, 2, 9.8},
    {"PICANHA SUINA", true, 1, 6, 1, 4, 1, kPork, 3, 27.5},
    {"MAMINHA SUINA", true, 1, 6, 1, 4, 1, kPork, 2, 24.9},
    {"ALCATRA SUINA", true, 1, 6, 1, 4, 1, kPork, 2, 23.6},
    {"JOELHO SUINO", false, 1, 2, 1, 2, 1, kPork, 2, 10.9},
    // Seasoned cuts: the plain ones stay in natura, the ready-to-cook ones are
    // taxed as industrialised, so this family and group spans two ICMS groups.
    {"LOMBO SUINO TEMPERADO", false, 1, 7, 1, 5, 1, kPork, 3, 24.9},
    {"PERNIL SUINO TEMPERADO", false, 1, 7, 1, 5, 1, kPork, 3, 19.9},
    {"COSTELINHA SUINA TEMPERADA", true, 1, 7, 1, 5, 3, kPork, 3, 26.9},
    {"BISTECA SUINA TEMPERADA", true, 1, 7, 1, 5, 3, kPork, 3, 21.9},
    {"PE SUINO", false, 3, 1, 3, 1, 5, kOffal, 2, 6.2},
    {"ORELHA SUINA", true, 3, 1, 3, 1, 5, kOffal, 2, 7.4},
    {"RABO SUINO", false, 3, 1, 3, 1, 5, kOffal, 2, 8.1},
    {"FIGADO SUINO", false, 3, 1, 3, 1, 5, kOffal, 2, 5.3},
    {"CORACAO SUINO", false, 3, 1, 3, 1, 5, kOffal, 1, 7.9},
    {"LINGUA SUINA", true, 3, 1, 3, 1, 5, kOffal, 1, 9.6},
    {"MASCARA SUINA", true, 3, 1, 3, 1, 5, kOffal, 2, 6.8},
    {"ESTOMAGO SUINO", false, 3, 1, 3, 1, 5, kOffal, 1, 5.9},
    {"QUARTO TRASEIRO BOVINO", false, 2, 1, 2, 1, 1, kBeef, 3, 24.5},
    {"QUARTO DIANTEIRO BOVINO", false, 2, 1, 2, 1, 1, kBeef, 3, 19.8},
    {"PICANHA BOVINA", true, 2, 4, 2, 4, 1, kBeef, 4, 69.9},
    {"FILE MIGNON BOVINO", false, 2, 4, 2, 4, 1, kBeef, 3, 74.5},
    {"CONTRAFILE BOVINO", false, 2, 4, 2, 4, 1, kBeef, 4, 49.9},
    {"ALCATRA BOVINA", true, 2, 2, 2, 2, 1, kBeef, 4, 42.9},
    {"MAMINHA BOVINA", true, 2, 2, 2, 2, 1, kBeef, 3, 44.5},
    {"COXAO MOLE BOVINO", false, 2, 2, 2, 2, 1, kBeef, 4, 38.9},
    {"COXAO DURO BOVINO", false, 2, 2, 2, 2, 1, kBeef, 3, 34.9},
    {"PATINHO BOVINO", false, 2, 2, 2, 2, 1, kBeef, 3, 36.5},
    {"LAGARTO BOVINO", false, 2, 2, 2, 2, 1, kBeef, 3, 35.9},
    {"FRALDINHA BOVINA", true, 2, 2, 2, 2, 1, kBeef, 3, 39.9},
    {"MUSCULO BOVINO", false, 2, 3, 2, 3, 1, kBeef, 3, 27.9},
    {"ACEM BOVINO", false, 2, 3, 2, 3, 1, kBeef, 3, 28.5},
    {"PALETA BOVINA", true, 2, 3, 2, 3, 1, kBeef, 3, 29.9},
    {"PEITO BOVINO", false, 2, 3, 2, 3, 1, kBeef, 2, 26.9},
    {"COSTELA BOVINA", true, 2, 3, 2, 3, 1, kBeef, 3, 24.9},
    {"CUPIM BOVINO", false, 2, 3, 2, 3, 1, kBeef, 2, 37.9},
    {"FIGADO BOVINO", false, 3, 2, 3, 2, 5, kOffal, 2, 12.9},
    {"LINGUA BOVINA", true, 3, 2, 3, 2, 5, kOffal, 1, 24.9},
    {"RABO BOVINO", false, 3, 2, 3, 2, 5, kOffal, 1, 29.9},
    {"BUCHO BOVINO", false, 3, 2, 3, 2, 5, kOffal, 2, 14.9},
    {"MOCOTO BOVINO", false, 3, 2, 3, 2, 5, kOffal, 1, 9.9},
    {"LINGUICA TOSCANA", true, 4, 1, 4, 1, 3, kIndustrial, 4, 18.9},
    {"LINGUICA CALABRESA", true, 4, 1, 4, 1, 3, kIndustrial, 4, 22.9},
    {"LINGUICA DE PERNIL", true, 4, 1, 4, 1, 3, kIndustrial, 3, 21.5},
    {"LINGUICA MISTA", true, 4, 1, 4, 1, 3, kIndustrial, 2, 16.9},
    {"LINGUICA COLONIAL", true, 4, 1, 4, 1, 3, kIndustrial, 2, 26.9},
    {"SALSICHA HOT DOG", true, 4, 2, 4, 1, 3, kIndustrial, 3, 11.9},
    {"SALSICHA VIENA", true, 4, 2, 4, 1, 3, kIndustrial, 2, 14.5},
    {"MORTADELA TRADICIONAL", true, 4, 3, 4, 1, 3, kIndustrial, 3, 12.9},
    {"MORTADELA DEFUMADA", true, 4, 3, 4, 1, 3, kIndustrial, 2, 15.9},
    {"SALAME ITALIANO", false, 4, 4, 4, 1, 3, kIndustrial, 2, 69.9},
    {"SALAME TIPO MILANO", false, 4, 4, 4, 1, 3, kIndustrial, 2, 64.9},
    {"PAIO", false, 4, 1, 4, 1, 3, kIndustrial, 2, 24.9},
    {"BACON EM MANTA", false, 5, 1, 4, 2, 3, kIndustrial, 3, 32.9},
    {"BACON FATIADO", false, 5, 1, 4, 2, 3, kIndustrial, 3, 44.9},
    {"COSTELINHA SUINA DEFUMADA", true, 5, 2, 4, 2, 3, kIndustrial, 2, 34.9},
    {"LOMBO CANADENSE", false, 5, 2, 4, 2, 3, kIndustrial, 2, 49.9},
    {"PRESUNTO COZIDO", false, 5, 3, 4, 3, 3, kIndustrial, 3, 29.9},
    {"APRESUNTADO", false, 5, 3, 4, 3, 3, kIndustrial, 3, 22.9},
    {"HAMBURGUER BOVINO", false, 6, 1, 4, 4, 3, kIndustrial, 3, 27.9},
    {"HAMBURGUER SUINO", false, 6, 1, 4, 4, 3, kIndustrial, 2, 23.9},
    {"ALMONDEGA BOVINA", true, 6, 2, 4, 4, 3, kIndustrial, 2, 25.9},
    {"EMPANADO SUINO", false, 6, 2, 4, 4, 3, kIndustrial, 2, 24.9},
    {"KIT FEIJOADA", false, 4, 1, 4, 0, 3, kIndustrial, 1, 29.9},  // classified by family only
    {"SEBO BOVINO INDUSTRIAL", false, 7, 1, 5, 1, 4, kByProduct, 1, 4.2},
    {"BANHA SUINA", true, 7, 1, 5, 1, 4, kByProduct, 2, 8.9},
    {"GORDURA SUINA INDUSTRIAL", true, 7, 1, 5, 1, 4, kByProduct, 1, 4.9},
    {"FARINHA DE CARNE E OSSOS", true, 7, 2, 5, 2, 4, kByProduct, 1, 2.6},
    {"FARINHA DE SANGUE", true, 7, 2, 5, 2, 4, kByProduct, 1, 3.1},
    {"OSSO BOVINO", false, 7, 2, 5, 2, 4, kByProduct, 1, 0.9},
    {"OSSO SUINO", false, 7, 2, 5, 2, 4, kByProduct, 1, 0.8},
    {"COURO BOVINO SALGADO", false, 7, 3, 5, 3, 4, kByProduct, 1, 3.4},
    {"PELE SUINA", true, 7, 3, 5, 3, 4, kByProduct, 1, 3.9},
    {"FILE DE PEITO DE FRANGO", false, 8, 1, 6, 1, 2, kResale, 2, 18.9},
    {"COXA E SOBRECOXA DE FRANGO", true, 8, 1, 6, 1, 2, kResale, 2, 11.9},
    {"ASA DE FRANGO", true, 8, 1, 6, 1, 2, kResale, 1, 14.9},
    {"FILE DE TILAPIA", false, 8, 2, 6, 2, 2, kResale, 1, 39.9},
    {"QUEIJO MUSSARELA", false, 8, 3, 6, 3, 2, kResale, 1, 34.9},
    {"MANTEIGA COM SAL", true, 8, 3, 6, 3, 2, kResale, 1, 44.9},
    {"CESTA PROMOCIONAL DE FIM DE ANO", true, 0, 0, 0, 0, 2, kResale, 1, 89.9},  // no classification at all
};

// The lists are function-local statics, built once and shared, so the returned reference stays
// valid. Each text is also input for packWeight(), so a weight must be a whole number written
// directly before KG or G. The same text may stand in several lists, as PCT 1KG does in three, so
// a pack does not tell its kind.
const std::vector<const char *> &packs(Kind k)
{
    static const std::vector<const char *> fresh = {"CX 20KG", "CX 25KG", "CX 18KG", "PCT 1KG", "BDJ 500G",
                                                    "IQF CX 10KG", "VACUO 1KG"};
    // Grams and kilograms mix here; packWeight() brings them to one unit, 0.5 for PCT 500G and 5
    // for PCT 5KG.
    static const std::vector<const char *> industrial = {"PCT 500G", "PCT 1KG", "PCT 5KG", "CX 10KG",
                                                         "FATIADO 200G", "PECA 3KG"};
    // GRANEL carries no weight and counts as 1 kg in packWeight(). The letters G in BIG BAG do not
    // disturb it, because KG is looked for first and leads to 1000.
    static const std::vector<const char *> byproduct = {"GRANEL", "BIG BAG 1000KG", "SC 50KG", "BALDE 18KG"};
    static const std::vector<const char *> resale = {"CX 18KG", "PCT 1KG", "BDJ 1KG"};
    switch (k) {
    case kIndustrial: return industrial;
    case kByProduct: return byproduct;
    case kResale: return resale;
    // Pork, beef and offal land here, and so would a new kind without a case of its own.
    default: return fresh;
    }
}

// Makes the state words agree with the product name: PICANHA SUINA gives RESFRIADA and CONGELADA,
// PERNIL SUINO gives RESFRIADO and CONGELADO. The result has at least one entry for each kind, and
// the caller owns it.
std::vector<std::string> states(const Template &t)
{
    // The Portuguese words differ only in their last letter, so they are written below without it.
    const std::string o = t.feminine ? "A" : "O";
    switch (t.kind) {
    // One blank entry and not an empty list, so a loop over the states still runs once for a
    // by-product.
    case kByProduct: return {""};
    // Frozen only, even for cheese and butter, since the kind decides and not the product.
    case kResale: return {"CONGELAD" + o};
    case kIndustrial: return {"RESFRIAD" + o, "CONGELAD" + o};
    // Pork, beef and offal get the same chilled and frozen pair as industrial goods; a change to
    // one of these lines does not reach the other.
    default: return {"RESFRIAD" + o, "CONGELAD" + o};
    }
}

// COXILHA and PAMPA VERDE also name the firms in kCompanies, so a new name there has to be carried
// over here.
const std::vector<const char *> kBrands = {"", "COXILHA", "SABOR DA SERRA", "BOM CORTE", "PAMPA VERDE", "TROPEIRO"};
// Like kBrands, this list opens with a blank entry, so code that joins these words into a name has
// to cope with an empty part.
const std::vector<const char *> kLabels = {"", "EXP CHINA", "EXP HONG KONG", "EXP JAPAO", "EXP UE", "HALAL",
                                           "FOOD SERVICE", "MI"};

// Works backwards from the unit: it finds KG or G, collects the digits just before it and converts
// them. A text it cannot read counts as 1 kg and raises no error, so each pack listed in packs()
// gets a weight above zero.
double packWeight(const std::string &pack)
{
    // "CX 20KG" -> 20, "BDJ 500G" -> 0.5; sold by the kilogram otherwise.
    const std::size_t k = pack.find("KG");
    // This also hits the G inside KG, so the position counts only when KG is absent.
    const std::size_t g = pack.find('G');
    std::size_t end = k != std::string::npos ? k : g;
    // Covers a text without a unit and one that starts with G, where no digits can come before it:
    // GRANEL finds its G at 0 and returns 1.
    if (end == std::string::npos || end == 0) return 1.0;
    // begin walks left over digits and stops at anything else: in CX 20KG it goes from 5 to 3, and
    // the slice is 20.
    std::size_t begin = end;
    while (begin > 0 && pack[begin - 1] >= '0' && pack[begin - 1] <= '9') --begin;
    // No digit stands directly before the unit. This has to be checked before std::stod, which
    // throws on an empty string.
    if (begin == end) return 1.0;
    // Only digits reach this call, so no sign, space or decimal point has to be handled.
    const double v = std::stod(pack.substr(begin, end - begin));
    // Repeats the test that chose end, so the number is scaled by the unit it was found with:
    // FATIADO 200G gives 200 / 1000 = 0.2.
    return k != std::string::npos ? v : v / 1000.0;
}

// Built on the first call and shared by later ones. The reference is const, so a caller that wants
// to add accounts works on its own copy.
const std::vector<AccountDef> &chartOfAccounts()
{
    static const std::vector<AccountDef> chart = {
    {"1", "ATIVO", ""},
    {"1.1", "ATIVO CIRCULANTE", ""},
    {"1.1.01", "DISPONIBILIDADES", ""},
    {"1.1.01.001", "CAIXA GERAL", ""},
    {"1.1.01.002", "BANCOS CONTA MOVIMENTO", ""},
    {"1.1.01.003", "APLICACOES FINANCEIRAS DE LIQUIDEZ IMEDIATA", ""},
    {"1.1.02", "CLIENTES", ""},
    {"1.1.02.001", "CLIENTES MERCADO INTERNO", ""},
    {"1.1.02.002", "CLIENTES MERCADO EXTERNO", ""},
    {"1.1.03", "ESTOQUES", ""},
    {"1.1.03.001", "ESTOQUE DE PRODUTOS ACABADOS", ""},
    {"1.1.03.002", "ESTOQUE DE MATERIA-PRIMA", ""},
    {"1.1.03.003", "ESTOQUE DE EMBALAGENS", ""},
    {"1.1.03.004", "ESTOQUE DE MATERIAIS DE MANUTENCAO", ""},
    {"1.1.04", "TRIBUTOS A RECUPERAR", ""},
    {"1.1.04.001", "ICMS A RECUPERAR", ""},
    {"1.1.04.002", "PIS A RECUPERAR", ""},
    {"1.1.04.003", "COFINS A RECUPERAR", ""},
    {"1.2", "ATIVO NAO CIRCULANTE", ""},
    {"1.2.01", "IMOBILIZADO", ""},
    {"1.2.01.001", "TERRENOS", ""},
    {"1.2.01.002", "EDIFICACOES", ""},
    {"1.2.01.003", "MAQUINAS E EQUIPAMENTOS INDUSTRIAIS", ""},
    {"1.2.01.004", "VEICULOS", ""},
    {"1.2.02", "DEPRECIACAO ACUMULADA", ""},
    {"1.2.02.001", "(-) DEPRECIACAO DE EDIFICACOES", ""},
    {"1.2.02.002", "(-) DEPRECIACAO DE MAQUINAS E EQUIPAMENTOS", ""},
    {"2", "PASSIVO", ""},
    {"2.1", "PASSIVO CIRCULANTE", ""},
    {"2.1.01", "FORNECEDORES", ""},
    {"2.1.01.001", "FORNECEDORES DE SUINOS - INTEGRADOS", ""},
    {"2.1.01.002", "FORNECEDORES DE BOVINOS", ""},
    {"2.1.01.003", "FORNECEDORES DIVERSOS", ""},
    {"2.1.02", "OBRIGACOES TRABALHISTAS", ""},
    {"2.1.02.001", "SALARIOS A PAGAR", ""},
    {"2.1.02.002", "FERIAS A PAGAR", ""},
    {"2.1.02.003", "INSS A RECOLHER", ""},
    {"2.1.02.004", "FGTS A RECOLHER", ""},
    {"2.1.03", "OBRIGACOES TRIBUTARIAS", ""},
    {"2.1.03.001", "ICMS A RECOLHER", ""},
    {"2.1.03.002", "PIS A RECOLHER", ""},
    {"2.1.03.003", "COFINS A RECOLHER", ""},
    {"2.2", "PASSIVO NAO CIRCULANTE", ""},
    {"2.2.01", "EMPRESTIMOS E FINANCIAMENTOS", ""},
    {"2.2.01.001", "FINANCIAMENTOS DE LONGO PRAZO", ""},
    {"2.3", "PATRIMONIO LIQUIDO", ""},
    {"2.3.01", "CAPITAL SOCIAL", ""},
    {"2.3.01.001", "CAPITAL SUBSCRITO", ""},
    {"2.3.02", "RESERVAS", ""},
    {"2.3.02.001", "RESERVA LEGAL", ""},
    {"2.3.03", "RESULTADOS", ""},
    {"2.3.03.001", "LUCROS OU PREJUIZOS ACUMULADOS", ""},
    {"2.3.03.002", "RESULTADO DO EXERCICIO", ""},
    {"3", "RECEITAS", ""},
    {"3.1", "RECEITA OPERACIONAL BRUTA", ""},
    {"3.1.01", "VENDAS MERCADO INTERNO", ""},
    {"3.1.01.001", "VENDA DE PRODUTOS SUINOS", ""},
    {"3.1.01.002", "VENDA DE PRODUTOS BOVINOS", ""},
    {"3.1.01.003", "VENDA DE PRODUTOS INDUSTRIALIZADOS", ""},
    {"3.1.01.004", "VENDA DE SUBPRODUTOS", ""},
    {"3.1.01.005", "VENDA DE MERCADORIAS PARA REVENDA", ""},
    {"3.1.02", "VENDAS MERCADO EXTERNO", ""},
    {"3.1.02.001", "EXPORTACAO DE CARNE SUINA", ""},
    {"3.1.02.002", "EXPORTACAO DE CARNE BOVINA", ""},
    {"3.2", "DEDUCOES DA RECEITA BRUTA", ""},
    {"3.2.01", "IMPOSTOS SOBRE VENDAS", ""},
    {"3.2.01.001", "ICMS SOBRE VENDAS", ""},
    {"3.2.01.002", "PIS SOBRE VENDAS", ""},
    {"3.2.01.003", "COFINS SOBRE VENDAS", ""},
    {"3.2.02", "DEVOLUCOES E ABATIMENTOS", ""},
    {"3.2.02.001", "DEVOLUCOES DE VENDAS", ""},
    {"4", "CUSTOS", ""},
    {"4.1", "CUSTO DE PRODUCAO", ""},
    {"4.1.01", "MATERIA-PRIMA", ""},
    {"4.1.01.001", "SUINOS PARA ABATE", "D"},
    {"4.1.01.002", "BOVINOS PARA ABATE", "D"},
    {"4.1.01.003", "CONDIMENTOS E INGREDIENTES", "D"},
    {"4.1.01.004", "TRIPAS E ENVOLTORIOS", "D"},
    {"4.1.02", "EMBALAGENS", ""},
    {"4.1.02.001", "EMBALAGENS PRIMARIAS", "D"},
    {"4.1.02.002", "CAIXAS DE PAPELAO", "D"},
    {"4.1.03", "MAO DE OBRA DIRETA", ""},
    {"4.1.03.001", "SALARIOS DA PRODUCAO", "D"},
    {"4.1.03.002", "ENCARGOS SOCIAIS DA PRODUCAO", "D"},
    {"4.1.03.003", "HORAS EXTRAS DA PRODUCAO", "D"},
    {"4.1.04", "CUSTOS INDIRETOS DE FABRICACAO", ""},
    {"4.1.04.001", "ENERGIA ELETRICA", "I"},
    {"4.1.04.002", "LENHA E COMBUSTIVEL DA CALDEIRA", "I"},
    {"4.1.04.003", "AGUA E TRATAMENTO DE EFLUENTES", "I"},
    {"4.1.04.004", "MANUTENCAO INDUSTRIAL", "I"},
    {"4.1.04.005", "DEPRECIACAO INDUSTRIAL", "I"},
    {"4.1.04.006", "AMONIA E REFRIGERACAO", "I"},
    {"4.1.04.007", "SERVICOS DE INSPECAO SANITARIA", "I"},
    {"4.1.04.008", "MATERIAL DE LIMPEZA E HIGIENIZACAO", "I"},
    {"4.1.04.009", "UNIFORMES E EPI", ""},
    {"4.1.04.010", "SALARIOS DA SUPERVISAO DE PRODUCAO", "I"},
    {"4.2", "CUSTO DAS MERCADORIAS REVENDIDAS", ""},
    {"4.2.01", "MERCADORIAS", ""},
    {"4.2.01.001", "CUSTO DAS MERCADORIAS PARA REVENDA", "D"},
    {"4.9", "CUSTOS A APROPRIAR", ""},
    {"4.9.01", "CONTAS TRANSITORIAS", ""},
    {"4.9.01.001", "CUSTOS A APROPRIAR", ""},
    {"5", "DESPESAS", ""},
    {"5.1", "DESPESAS COMERCIAIS", ""},
    {"5.1.01", "DESPESAS COM VENDAS", ""},
    {"5.1.01.001", "FRETES SOBRE VENDAS", ""},
    {"5.1.01.002", "COMISSOES SOBRE VENDAS", ""},
    {"5.1.01.003", "DESPESAS DE EXPORTACAO", ""},
    {"5.1.01.004", "SEGURO DE CARGAS", ""},
    {"5.1.01.005", "PROPAGANDA E PUBLICIDADE", ""},
    {"5.2", "DESPESAS ADMINISTRATIVAS", ""},
    {"5.2.01", "PESSOAL ADMINISTRATIVO", ""},
    {"5.2.01.001", "SALARIOS DA ADMINISTRACAO", ""},
    {"5.2.01.002", "ENCARGOS SOCIAIS DA ADMINISTRACAO", ""},
    {"5.2.02", "DESPESAS GERAIS", ""},
    {"5.2.02.001", "ALUGUEIS", ""},
    {"5.2.02.002", "TELEFONIA E INTERNET", ""},
    {"5.2.02.003", "SERVICOS DE CONSULTORIA", ""},
    {"5.2.02.004", "MATERIAL DE EXPEDIENTE", ""},
    {"5.3", "DESPESAS FINANCEIRAS", ""},
    {"5.3.01", "JUROS E ENCARGOS", ""},
    {"5.3.01.001", "JUROS SOBRE FINANCIAMENTOS", ""},
    {"5.3.01.002", "TARIFAS BANCARIAS", ""},
};
    // The same object on each call, so pointers to its rows may be kept.
    return chart;
}

}  // namespace korva::erpdb::demo
