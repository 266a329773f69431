-- Module assignments of staff, the staff member's own profile fields, registers and their
-- device settings, the print log and the receipt templates.

ALTER TABLE staff_accounts ADD COLUMN registration_number text;
ALTER TABLE staff_accounts ADD COLUMN address text;

-- The modules a staff member may open in its business, one row per module. Written only by
-- the server (set_staff_modules, create_staff_account); staff_accounts.modules mirrors it.
CREATE TABLE staff_module_assignments (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  staff_id uuid NOT NULL REFERENCES staff_accounts (id) ON DELETE CASCADE,
  module_key text NOT NULL CHECK (length(module_key) BETWEEN 1 AND 40),
  granted_by uuid,
  created_at timestamptz NOT NULL DEFAULT (now()),
  UNIQUE (staff_id, module_key)
);
CREATE INDEX staff_module_assignments_business ON staff_module_assignments (business_id);

-- Members made before assignments existed keep the modules recorded on their account.
INSERT INTO staff_module_assignments (business_id, staff_id, module_key)
  SELECT s.business_id, s.id, m.value
  FROM staff_accounts s, json_each(CASE WHEN json_valid(s.modules) AND json_type(s.modules) = 'array'
                                        THEN s.modules ELSE '[]' END) m
  WHERE m.type = 'text' AND length(m.value) BETWEEN 1 AND 40
  ON CONFLICT DO NOTHING;

-- Registers. device_config overrides the business's hardware settings (settings.hardware);
-- an empty object means no override.
CREATE TABLE pos_terminals (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  store_id uuid REFERENCES stores (id) ON DELETE SET NULL,
  name text NOT NULL CHECK (length(name) BETWEEN 1 AND 100),
  description text,
  is_active boolean NOT NULL DEFAULT true,
  sort_order integer NOT NULL DEFAULT 0,
  device_config jsonb NOT NULL DEFAULT '{}',
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now()),
  UNIQUE (business_id, name)
);

-- One row per receipt sent to a device printer (or failed there).
CREATE TABLE print_job_history (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  printer_id uuid,
  invoice_id uuid,
  status text NOT NULL CHECK (status IN ('success', 'failed')),
  template_type text CHECK (length(template_type) <= 50),
  error_message text CHECK (length(error_message) <= 1000),
  created_by uuid,
  created_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX print_job_history_business_created ON print_job_history (business_id, created_at);

-- Document templates offered to every business (read only for clients).
CREATE TABLE app_invoice_templates (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  template_name text NOT NULL,
  template_slug text NOT NULL UNIQUE,
  template_type text NOT NULL,
  description text,
  template_html text,
  template_css text,
  template_config jsonb NOT NULL DEFAULT '{}',
  layout_config jsonb NOT NULL DEFAULT '{}',
  is_default boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT (now())
);
-- At most one default per kind of template.
CREATE UNIQUE INDEX app_invoice_templates_one_default ON app_invoice_templates (template_type)
  WHERE is_default;

INSERT INTO app_invoice_templates
  (template_name, template_slug, template_type, description, template_config, layout_config,
   is_default, created_at)
VALUES
  ('Thermal 58 mm', 'thermal-58mm', 'thermal_receipt',
   'Compact receipt for 58 mm roll printers.',
   '{"layout":{"width":"58mm"},"paper_width":"58mm","qr_mode":"auto"}', '{}', false,
   '2026-01-01T00:00:00.000Z'),
  ('Thermal 80 mm', 'thermal-80mm', 'thermal_receipt',
   'Standard receipt for 80 mm roll printers.',
   '{"layout":{"width":"80mm"},"paper_width":"80mm","qr_mode":"auto"}', '{}', true,
   '2026-01-01T00:00:01.000Z');
