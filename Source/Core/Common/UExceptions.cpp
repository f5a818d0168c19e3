/*
 * Names an error by its dynamic type: own errors answer for themselves, standard ones match by
 * cast, derived types included, and others become "Exception".
 */
#include "UExceptions.h"

#include <new>

std::string ExceptionClassName(const std::exception& AError)
{
    if (auto* own = dynamic_cast<const Exception*>(&AError))
        return own->ClassName();
    if (dynamic_cast<const std::bad_alloc*>(&AError))
        return "EOutOfMemory";
    if (dynamic_cast<const std::out_of_range*>(&AError))
        return "ERangeError";
    if (dynamic_cast<const std::invalid_argument*>(&AError))
        return "EConvertError";
    return "Exception";
}
