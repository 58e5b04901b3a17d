#include "convert/Libraries.h"

#include "convert/FileConverter.h"

namespace pellora::FileConverter::libraries {

namespace {

template <typename Interface>
Interface& loaded(Interface* (*load)(std::string*), const char* what) {
    std::string reason;
    if (Interface* found = load(&reason)) return *found;
    throw Failure(QStringLiteral("Pellora's %1 is missing (%2)").arg(QLatin1String(what), QString::fromStdString(reason)));
}

}  // namespace

pdf::Reader& pdf() { return loaded(&pdf::reader, "PDF reader"); }
svg::Reader& svg() { return loaded(&svg::reader, "SVG reader"); }
plist::Codec& plist() { return loaded(&plist::codec, "property-list reader"); }

}  // namespace pellora::FileConverter::libraries
