/*
 * Generates the INI-backed model database's code in one translation unit.
 */
#include "cPciModelInfoDbTemplated.h"

namespace ZUQOR_NAMESPACE {

// Includers see only the header's extern declaration and link against this.
template class cPciModelInfoDbTemplated<cIniFile>;

}  // namespace ZUQOR_NAMESPACE
