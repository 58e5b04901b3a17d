#pragma once

#include "convert/pdf/PdfReader.h"
#include "convert/plist/PlistCodec.h"
#include "convert/svg/SvgReader.h"

// PDFs, SVG drawings and property lists are read by libraries of their own, loaded the first time
// a conversion needs one. Each accessor throws a Failure saying what is missing when its library
// can't be loaded (a broken installation).
namespace pellora::FileConverter::libraries {

pdf::Reader& pdf();
svg::Reader& svg();
plist::Codec& plist();

}  // namespace pellora::FileConverter::libraries
