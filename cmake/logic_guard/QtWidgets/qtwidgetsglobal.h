// Every QtWidgets header includes this one first. The logic library finds
// this copy ahead of Qt's: records, stores, rules and headless controllers
// include no widget header. A view belongs in its feature's ui/ folder.
#error "A QtWidgets header in the logic library: move this file into its feature's ui/ folder (docs/ARCHITECTURE.md, Layout)."
