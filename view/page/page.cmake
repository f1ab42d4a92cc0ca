# The page's sources in the order the build joins them (view/CMakeLists.txt). The style sheets
# are css/<name>.css, the script modules js/<name>.js; a module added to the page is added here.
# The host runs the joined script inside one function, so what later host calls reach
# (handlers.start, handlers.msg, handlers.unload ...) is set on window.
set(WARDVIEW_PAGE_CSS styles panel bottom-panel shapes drawing devices)
set(WARDVIEW_PAGE_JS device-model geometry digest svg-transformation cam-sectors sites drawing context-menu message-box
  modal-dialog icon-dialog text-dialog site-dialog network-devices ipmon-dialog ipmon-diagram host-exercises plan interface)
