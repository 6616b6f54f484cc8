import { ChevronDown, User } from "lucide-react";
import { useState } from "react";
import type { Profile } from "@/bridge/types";
import { Checkbox } from "@/components/ui/checkbox";
import { Textarea } from "@/components/ui/textarea";
import { joinClassNames } from "@/lib/class-names";

const EXAMPLE = `Example:
Name: Jane Miller
Date of Birth: 04/17/1986
Address: 218 Maple Street, Springfield, IL 62704
Phone: (217) 555-0143
Email: jane.miller@example.com`;

/** From this many profiles on, the list folds behind a header. */
const COLLAPSIBLE_FROM = 3;

export function FreeText({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  return (
    <div className="flex flex-col gap-2">
      <h3 className="text-sm font-medium">Additional information</h3>
      <div className="relative">
        <Textarea
          aria-label="Additional information"
          value={value}
          onChange={(event) => {
            onChange(event.target.value);
          }}
          rows={3}
          className="field-sizing-fixed h-[72px] min-h-0 resize-y bg-white text-sm"
        />
        {value === "" && (
          <div className="pointer-events-none absolute inset-0 overflow-hidden px-3 py-2 text-sm whitespace-pre-wrap text-muted-foreground/40">
            {EXAMPLE}
          </div>
        )}
      </div>
    </div>
  );
}

interface ProfileSelectorProps {
  profiles: Profile[];
  selected: string[];
  onToggle: (id: string) => void;
}

export function ProfileSelector({ profiles, selected, onToggle }: ProfileSelectorProps) {
  const [open, setOpen] = useState(false);
  if (profiles.length === 0) return null;

  // The rows scroll inside their box, which gives way to the free text and the fill button: the
  // header stays in view however many profiles there are.
  const rows = (
    <div role="group" aria-label="Profiles" className="max-h-40 min-h-0 overflow-y-auto">
      {profiles.map((profile) => (
        <ProfileRow key={profile.id} profile={profile} checked={selected.includes(profile.id)} onToggle={onToggle} />
      ))}
    </div>
  );

  if (profiles.length < COLLAPSIBLE_FROM) {
    return (
      <div className="flex min-h-0 flex-col gap-2">
        <h3 className="text-sm font-medium">Select profiles</h3>
        <div className="flex min-h-0 flex-col overflow-hidden rounded-[10px] border border-[#e5e5e5] bg-[#f5f5f5]">{rows}</div>
      </div>
    );
  }

  return (
    <div className="flex min-h-0 flex-col rounded-[10px] border border-[#e5e5e5] bg-[#f5f5f5]">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => {
          setOpen(!open);
        }}
        className={joinClassNames(
          "flex w-full shrink-0 cursor-pointer items-center gap-2 rounded-[9px] px-3 py-2.5 text-sm transition-colors outline-none hover:bg-[#ebebeb] focus-visible:ring-[3px] focus-visible:ring-ring/50",
          open && "rounded-b-none",
        )}
      >
        <User className="size-4 text-muted-foreground" />
        <span className="font-medium">Profiles</span>
        {!open && selected.length > 0 && <span className="text-muted-foreground">· {selected.length} selected</span>}
        <span className="ml-auto flex size-5 items-center justify-center rounded-full bg-[#e0e0e0] text-xs font-medium">
          {profiles.length}
        </span>
        <ChevronDown className={joinClassNames("size-4 text-muted-foreground transition-transform", open && "rotate-180")} />
      </button>
      {open && <div className="flex min-h-0 flex-col overflow-hidden rounded-b-[9px] border-t border-[#e5e5e5]">{rows}</div>}
    </div>
  );
}

function ProfileRow({ profile, checked, onToggle }: { profile: Profile; checked: boolean; onToggle: (id: string) => void }) {
  return (
    <div
      className="flex cursor-pointer items-center gap-3 px-3 py-2 text-sm transition-colors hover:bg-[#ebebeb]"
      onClick={() => {
        onToggle(profile.id);
      }}
    >
      <Checkbox
        checked={checked}
        aria-label={profile.name}
        // Scrolled into view with its row, so that its focus halo is not cut at the list's edge.
        className="scroll-my-2"
        onClick={(event) => {
          // The row toggles; the box's own click would toggle a second time.
          event.stopPropagation();
          onToggle(profile.id);
        }}
      />
      <span className="min-w-0 flex-1 truncate">{profile.name}</span>
      {profile.files_count > 0 && <span className="text-xs text-gray-400">Files: {profile.files_count}</span>}
    </div>
  );
}
