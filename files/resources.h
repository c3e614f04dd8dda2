#pragma once

// Makes the compiled-in artwork and version text available. The resources
// live in the static core library, so every program linking it calls this
// once before it needs them.
void initResources();
