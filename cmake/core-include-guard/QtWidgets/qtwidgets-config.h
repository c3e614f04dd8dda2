// Every Qt Widgets header includes this one first. tessaldrin_core finds this
// copy before Qt's own, so that the layer that must run without widgets
// cannot come to depend on them.
#error "Qt Widgets belongs to tessaldrin_ui; core code must not include it"
