# The page's sources in the order the build joins them (view/CMakeLists.txt). The style sheets
# are css/<name>.css, the script modules js/<name>.js; a module added to the page is added here.
set(WARDVIEW_PAGE_CSS styles panel bottom-panel shapes)
set(WARDVIEW_PAGE_JS interface)
