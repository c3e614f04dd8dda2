#pragma once

// Placeholder until the fetch client lands.
