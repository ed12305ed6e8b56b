# The targets of the project's own and how they link: `cmake --graphviz` reads this file from
# the build folder (docs/make_graph.sh puts it there).
set(GRAPHVIZ_GRAPH_NAME "Quillet")
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "Test$;Bench$;^store_tests$;_autogen|_resources|_other_files|^help_pages$")
