/*
 * Both functions only choose texts: the list items are the captions of core::Caption, which
 * SolveParameterSet later hands back to core::SystemFromCaption, so an item must stay exactly as
 * the caption is.
 */
#include "ui/form_view.h"

#include "core/coordinate_system.h"
#include "ui/ui_texts.h"

namespace ui {

QStringList SystemItems(SystemList list) {
    QStringList items;
    for (const core::CoordinateSystem system :
         {core::CoordinateSystem::System54, core::CoordinateSystem::System80,
          core::CoordinateSystem::SystemCJ,
          list == SystemList::Source ? core::CoordinateSystem::SystemM
                                     : core::CoordinateSystem::SystemN}) {
        const std::string_view caption = core::Caption(system);
        // The size is passed along because a string_view need not end in a null character.
        items << QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
    }
    return items;
}

QString SystemPrompt(SystemList list) {
    return list == SystemList::Source ? texts::kSourcePrompt : texts::kTargetPrompt;
}

} // namespace ui
